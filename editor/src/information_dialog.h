#pragma once
// Internal to the editor: the " Edit TVF File " dialog type and its field
// identities, shared by the dialog and its rules.

#include <array>

#include "editor_state.h"

namespace editor {

// The fields a rule may name; a field the level does not show stays absent (255).
enum InformationField : int {
    kTvfName,
    kExecutableName,
    kParameters,
    kMaximumUsers,
    kCompressedName,
    kCompressionType,
    kTestIntegrity,
    kQueryOption,
    kUpdateOption,
    kSaveButton,
    kCancelButton,
    kBrowseButton,
    kAdvancedButton,
    kCompressionButton,
    kFloppyButton,
    kSpecialButton,
    kInformationFieldCount,
};

constexpr std::uint8_t kAbsentField = 255;

class InformationFileDialog : public shared::DropDownDialog {
  public:
    InformationFileDialog() { ids.fill(kAbsentField); }
    void after_edit() override;  // InformationFileChanged

    // Protects or enables a field by identity; nothing for an absent one.
    void protect_field(InformationField field, bool on);
    // Notes the identity of the control just added.
    void note(InformationField field, int control) {
        if (control >= 0) ids[field] = static_cast<std::uint8_t>(control);
    }
    bool is(InformationField field, int control) const {
        return ids[field] != kAbsentField && ids[field] == control;
    }

    std::array<std::uint8_t, kInformationFieldCount> ids{};
};

void InformationFileChanged(InformationFileDialog& dialog);

}  // namespace editor
