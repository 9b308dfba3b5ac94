// Window texts and their translation. The source texts are the Chinese
// captions; a window installs a lookup (Qt's translator) and every text it
// shows goes through Face::tr. Texts that travel to other computers or into
// stored files never go through it, so they stay the same in every language.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#if 0  // Read by lupdate only, which otherwise warns at functions returning std::string.
namespace std {}
#endif

struct Face {
#if 0  // Read by lupdate only: texts of Face::tr and FACE_NOOP have the context "Face".
  Q_DECLARE_TR_FUNCTIONS(Face)
#endif
  // n is the count of a text with plural forms ("%n" in the source), -1 for
  // a text without.
  using Lookup = std::string (*)(const char* source, int n);

  // The translated text; the source itself while no lookup is installed
  // (headless runs, tests, ctl output of a headless instance).
  static std::string tr(const char* source);
  // A count's text: "%n" becomes n, and a face with plural forms ("1 item",
  // "2 items") picks the one for n. The middle argument is for the
  // translators' tool, which reads it as the text's disambiguation.
  static std::string tr(const char* source, const char* disambiguation, int64_t n);
  static void SetLookup(Lookup lookup);

  // While one lives, Face::tr on this thread gives the source text (replies
  // to control clients, which scripts read).
  class TSourceTexts {
   public:
    explicit TSourceTexts(bool on = true);
    ~TSourceTexts();
    TSourceTexts(const TSourceTexts&) = delete;
    TSourceTexts& operator=(const TSourceTexts&) = delete;

   private:
    bool previous_;
  };

  // Fills "%1".."%9" in order, as Qt's QString::arg does for one digit each.
  static std::string Arg(std::string_view text, std::initializer_list<std::string_view> args);
};

// Marks a text in a table for the translators' tool; the table keeps the
// source and Face::tr translates it where it is shown. The context is always
// "Face" (checked by the translations test).
#define FACE_NOOP(context, text) text
// The same for a text with plural forms, shown with Face::tr(text, "", n).
#define FACE_N_NOOP(context, text) text

// The window language: "zh" or "en".
namespace FaceLanguage {
inline constexpr int kAuto = 0, kEnglish = 1, kChinese = 2;  // the "cbbLanguage" setting
// The locale's messages name (LC_ALL, then LC_MESSAGES, then LANG) decides
// "Auto": Chinese for zh*, English for every other locale, including C.
std::string Choose(int setting, std::string_view localeName);
std::string LocaleMessagesName();  // from the environment
}  // namespace FaceLanguage
