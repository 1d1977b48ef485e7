/*
 * Edits text held in a fixed buffer, where the first NUL byte ends the text and a buffer without
 * one counts as full. Text that does not fit is cut without an error. Writers end the text at
 * index len, which can equal kTextBufferCapacity, so bytes needs one element beyond that capacity.
 */
#include "shared/text_buffer.h"

#include <algorithm>
#include <cstring>

namespace shared {

namespace {

// Limits both conversions, to and from a string.
constexpr std::size_t kStringMax = 255;

// Writes len characters from src at the start of the buffer and ends the text
// there. src may point into the same buffer (memmove).
void set_text(TextBuffer& buffer, const char* src, std::size_t len) {
    len = std::min<std::size_t>(len, kTextBufferCapacity);
    if (len) std::memmove(buffer.bytes.data(), src, len);
    buffer.bytes[len] = '\0';
}

}  // namespace

std::uint16_t TextBuffer::length() const {
    const void* nul = std::memchr(bytes.data(), '\0', kTextBufferCapacity);
    return static_cast<std::uint16_t>(nul ? static_cast<const char*>(nul) - bytes.data()
                                          : kTextBufferCapacity);
}

std::string CopyBufferToString(const TextBuffer& buffer) {
    std::string_view t = buffer.text();
    return std::string(t.substr(0, kStringMax));
}

void CopyStringToBuffer(std::string_view text, TextBuffer& buffer) {
    text = text.substr(0, kStringMax);
    set_text(buffer, text.data(), text.size());
}

void CopyBufferPart(const TextBuffer& source, std::uint16_t position, std::uint16_t count,
                    TextBuffer& destination) {
    const std::uint16_t length = source.length();
    // Must come before the subtraction below, which would wrap for a position past the end.
    if (position >= length) {
        destination.bytes[0] = '\0';
        return;
    }
    // Done in 32 bits, so a sum past 16 bits is seen as passing the end.
    if (std::uint32_t{position} + count > length) count = length - position;
    set_text(destination, source.bytes.data() + position, count);
}

void DeleteBufferPart(TextBuffer& buffer, std::uint16_t position, std::uint16_t count) {
    const std::uint16_t length = buffer.length();
    if (position >= length) return;
    // With length 10, position 4 and count 3, the 3 characters from index 7 move to index 4 and
    // the text ends at 7.
    if (std::uint32_t{position} + count < length) {
        char* at = buffer.bytes.data() + position;
        std::memmove(at, at + count, length - position - count);
        buffer.bytes[length - count] = '\0';
    } else {
        buffer.bytes[position] = '\0';
    }
}

void AppendToBuffer(const TextBuffer& source, std::string_view text, TextBuffer& destination) {
    const std::uint16_t length = source.length();
    // Written before text is read, so text must not point into destination.
    set_text(destination, source.bytes.data(), length);
    const std::size_t room = kTextBufferCapacity - length;
    const std::size_t take = std::min(room, text.size());
    if (take) std::memcpy(destination.bytes.data() + length, text.data(), take);
    destination.bytes[length + take] = '\0';
}

void FillBuffer(char ch, std::uint16_t count, TextBuffer& buffer) {
    const std::size_t n = std::min<std::size_t>(count, kTextBufferCapacity);
    // A ch of NUL leaves an empty text, whatever the count.
    std::memset(buffer.bytes.data(), ch, n);
    buffer.bytes[n] = '\0';
}

}  // namespace shared
