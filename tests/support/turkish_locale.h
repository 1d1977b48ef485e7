#pragma once
// A Turkish character-type locale for the tests of DOS name case. Under it the
// C library's toupper does not turn 'i' into 'I' (the Turkish capital of 'i'
// is the dotted one), so code that upper-cases a DOS name through the locale
// goes wrong there. The scope sets LC_CTYPE, the category the terminal back
// end sets, to the first Turkish locale the machine has, and gives the
// previous one back when it ends. scripts/bootstrap.sh generates tr_TR.UTF-8.
// Header only.

#include <clocale>
#include <initializer_list>
#include <string>

namespace test_support {

class TurkishCtype {
  public:
    TurkishCtype() {
        if (const char* now = std::setlocale(LC_CTYPE, nullptr)) m_saved = now;
        for (const char* name : {"tr_TR.UTF-8", "tr_TR.utf8", "tr_TR.ISO-8859-9", "tr_TR",
                                 "tr_CY.UTF-8", "az_AZ.UTF-8"}) {
            if (std::setlocale(LC_CTYPE, name) != nullptr) {
                m_name = name;
                break;
            }
        }
    }
    ~TurkishCtype() { std::setlocale(LC_CTYPE, m_saved.c_str()); }
    TurkishCtype(const TurkishCtype&) = delete;
    TurkishCtype& operator=(const TurkishCtype&) = delete;

    bool active() const { return !m_name.empty(); }
    const std::string& name() const { return m_name; }

  private:
    std::string m_saved = "C";
    std::string m_name;
};

// The reason a test gives when it skips for want of the locale.
inline const char* kNoTurkishLocale =
    "no Turkish locale on this machine (scripts/bootstrap.sh generates tr_TR.UTF-8 as root)";

}  // namespace test_support
