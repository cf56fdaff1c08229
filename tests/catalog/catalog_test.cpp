/*
 * Checks the message catalog. Every MessageKey must have a name and non-empty English, French and
 * Spanish texts. The translations must keep the English argument tokens and mnemonics and follow
 * French and Spanish punctuation. Selected texts must match exactly, day names index from Sunday,
 * and the current language chooses the column read by the one-argument lookups. Small helpers scan
 * a text for printf and numbered tokens and for its '&' mnemonic. The fixture resets the
 * process-wide current language to English around each test, so a test that changes it cannot leak
 * into the next.
 */
#include "catalog/catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.h"

namespace tk {
namespace {

using test::Printable;

// Keys run from 0 to kKeyCount-1, so kKeyCount itself is the first out-of-range value, which the
// bad-key test below relies on.
constexpr int32_t kKeyCount = static_cast<int32_t>(MessageKey::Count);

// Casting each integer below kKeyCount assumes the enumerators are numbered contiguously from
// zero.
std::vector<MessageKey> AllKeys() {
  std::vector<MessageKey> keys;
  for (int32_t i = 0; i < kKeyCount; ++i) keys.push_back(static_cast<MessageKey>(i));
  return keys;
}

// Every test starts and ends in English, the language of a fresh process.
class CatalogTest : public ::testing::Test {
 protected:
  void SetUp() override { setCurrentLanguage(English); }
  // Resetting here as well means an assertion that fails mid-test cannot leave French or Spanish
  // selected for the next test.
  void TearDown() override { setCurrentLanguage(English); }
};

bool IsSpace(char16_t c) {
  // Only a blank and a newline count here; the French check separately treats the end of the text
  // as ending a phrase.
  return c == u' ' || c == u'\n';
}

// The argument tokens of a text: printf conversions in order of appearance (the transport fills
// them positionally), numbered ones sorted (the number selects the argument).
struct Arguments {
  // Kept in order, so a translation that swaps two %s tokens compares unequal to the English.
  std::u16string printfStyle;
  // Sorted, so "%2 ... %1" in a translation matches "%1 ... %2" in English.
  std::u16string numbered;
  bool operator==(const Arguments&) const = default;
};

Arguments ArgumentsOf(std::u16string_view text) {
  Arguments args;
  // The loop stops one short of the end, so text[i + 1] is always in range and a trailing '%' is
  // ignored. "%%" gets no special case: in "%%s" the second '%' is followed by 's' and counts.
  // Example: "%2 of %1, %s" gives printfStyle "s" and numbered "12".
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'%') continue;
    const char16_t next = text[i + 1];
    if (next == u's' || next == u'u' || next == u'd') args.printfStyle.push_back(next);
    if (next >= u'1' && next <= u'9') args.numbered.push_back(next);
  }
  std::sort(args.numbered.begin(), args.numbered.end());
  return args;
}

// The letter marked by "&", or 0 when the text has no mnemonic.
char16_t MnemonicOf(std::u16string_view text) {
  const size_t at = text.find(u'&');
  // Only the first '&' counts, and an '&' as the last character gives 0. Examples: "E&xit" gives
  // 'x' and "À &propos" gives 'p'.
  return at == std::u16string_view::npos || at + 1 == text.size() ? 0 : text[at + 1];
}

bool IsLetter(char16_t c) {
  // Besides ASCII letters, the range 0xC0..0x24F is accepted so that accented Latin letters pass
  // as mnemonics.
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0x24F);
}

TEST_F(CatalogTest, EveryKeyHasANameAndThreeTexts) {
  for (MessageKey key : AllKeys()) {
    SCOPED_TRACE(messageKeyName(key));
    EXPECT_STRNE(messageKeyName(key), "");
    for (int32_t language : {English, French, Spanish}) {
      EXPECT_FALSE(catalogText(key, language).empty()) << "language " << language;
    }
  }
  // The name spells the enumerator exactly, which keeps failure traces readable.
  EXPECT_STREQ(messageKeyName(MessageKey::BellRingSent), "BellRingSent");
  EXPECT_STREQ(messageKeyName(MessageKey::DaySaturday), "DaySaturday");

  // A value outside the enumeration (a corrupted or newer key) is harmless.
  for (int32_t bad : {-1, kKeyCount, 100000}) {
    // For a bad key both lookups must give an empty result. STREQ against "" also requires the
    // name to be a real C string rather than null.
    EXPECT_TRUE(catalogText(static_cast<MessageKey>(bad), French).empty());
    EXPECT_STREQ(messageKeyName(static_cast<MessageKey>(bad)), "");
  }
}

TEST_F(CatalogTest, TranslationsFollowTheConventionsOfEachLanguage) {
  for (MessageKey key : AllKeys()) {
    SCOPED_TRACE(messageKeyName(key));
    const std::u16string& english = catalogText(key, English);
    const std::u16string& french = catalogText(key, French);
    const std::u16string& spanish = catalogText(key, Spanish);

    // The mnemonic letter may differ from the English one, as in "E&xit" against "&Quitter"; only
    // its presence must agree.
    for (const std::u16string* translation : {&french, &spanish}) {
      SCOPED_TRACE(Printable(*translation));
      EXPECT_TRUE(ArgumentsOf(*translation) == ArgumentsOf(english));
      const char16_t mnemonic = MnemonicOf(*translation);
      EXPECT_EQ(mnemonic != 0, MnemonicOf(english) != 0);
      if (mnemonic != 0) {
        EXPECT_TRUE(IsLetter(mnemonic));
      }
    }

    // French punctuation: a blank before ":" and "?" when they end a phrase. A colon inside a
    // token ("XX:XX:XX") is not punctuation.
    for (size_t i = 0; i < french.size(); ++i) {
      if (french[i] != u':' && french[i] != u'?') continue;
      // Example: in "Mode :" the colon is the last character and has a blank before it. In
      // "XX:XX:XX" each colon is followed by a letter, so it is skipped.
      const bool endsPhrase = i + 1 == french.size() || IsSpace(french[i + 1]);
      if (endsPhrase) {
        EXPECT_TRUE(i > 0 && french[i - 1] == u' ') << Printable(french) << " at " << i;
      }
    }
    // French texts quote with « » instead, as the DeleteScheduleConfirm case shows.
    EXPECT_EQ(french.find(u'"'), std::u16string::npos) << Printable(french);

    // Spanish questions open with "¿" (one per question).
    EXPECT_EQ(std::count(spanish.begin(), spanish.end(), u'?'),
              std::count(spanish.begin(), spanish.end(), u'¿'))
        << Printable(spanish);
  }
}

TEST_F(CatalogTest, FixedTextsAreExact) {
  struct Case {
    MessageKey key;
    std::u16string_view english, french, spanish;
  };
  // Brand texts stay the same in all three columns. BellRingSent and HostListenerFailed keep the
  // printf tokens in the English order, because they are filled positionally.
  const Case cases[] = {
      {MessageKey::Brand, u"Toll", u"Toll", u"Toll"},
      {MessageKey::BrandSub, u"keeper", u"keeper", u"keeper"},
      {MessageKey::Exit, u"E&xit", u"&Quitter", u"&Salir"},
      {MessageKey::About, u"&About", u"À &propos", u"&Acerca de"},
      {MessageKey::ImportSchedule, u"Import schedule...", u"Importer l'horaire...",
       u"Importar horario..."},
      {MessageKey::ModeHost, u"Host", u"Hôte", u"Servidor"},
      {MessageKey::ModeClient, u"Client", u"Client", u"Cliente"},
      {MessageKey::DeleteScheduleConfirm,
       u"Delete schedule \"%1\" and its %2 event(s)?\nThis cannot be undone.",
       u"Supprimer l'horaire « %1 » et ses %2 événement(s) ?\nCette action est irréversible.",
       u"¿Eliminar el horario \"%1\" y sus %2 evento(s)?\nEsta acción no se puede deshacer."},
      {MessageKey::BackupSaved, u"Backup saved successfully:\n\n%1",
       u"Sauvegarde enregistrée avec succès :\n\n%1",
       u"Copia de seguridad guardada correctamente:\n\n%1"},
      {MessageKey::BellRingSent,
       u"Bell ring sent - Device #%s, Type: %s, Desc: %s, Mode: %s, IP: %s, Port: %u",
       u"Sonnerie envoyée - Périphérique n° %s, Type : %s, Description : %s, Mode : %s, IP : %s, "
       u"Port : %u",
       u"Toque enviado - Dispositivo n° %s, Tipo: %s, Descripción: %s, Modo: %s, IP: %s, Puerto: "
       u"%u"},
      {MessageKey::HostListenerFailed,
       u"Failed to start host listener for device %s on port %u (error %d)",
       u"Échec du démarrage de l'écouteur hôte pour le périphérique %s sur le port %u (erreur %d)",
       u"Error al iniciar el servidor para el dispositivo %s en el puerto %u (error %d)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(messageKeyName(c.key));
    EXPECT_EQ(catalogText(c.key, English), c.english);
    EXPECT_EQ(catalogText(c.key, French), c.french);
    EXPECT_EQ(catalogText(c.key, Spanish), c.spanish);
  }
}

TEST_F(CatalogTest, DayNamesRunFromSunday) {
  EXPECT_EQ(dayName(0, English), u"Sunday");
  EXPECT_EQ(dayName(0, French), u"Dimanche");
  EXPECT_EQ(dayName(0, Spanish), u"Domingo");
  EXPECT_EQ(dayName(3, Spanish), u"Miércoles");
  EXPECT_EQ(dayName(6, English), u"Saturday");
  EXPECT_EQ(dayName(6, French), u"Samedi");
  // Out of range reads as Sunday rather than running off the table.
  EXPECT_EQ(dayName(7, English), u"Sunday");
  // -1 also falls back to Sunday rather than wrapping round to Saturday.
  EXPECT_EQ(dayName(-1, French), u"Dimanche");
}

TEST_F(CatalogTest, CurrentLanguageSelectsTheColumn) {
  // This relies on the fixture having selected English.
  EXPECT_EQ(currentLanguage(), English);
  EXPECT_EQ(catalogText(MessageKey::Exit), u"E&xit");

  setCurrentLanguage(French);
  EXPECT_EQ(currentLanguage(), French);
  // The one-argument lookup now reads the French column, colon spacing included.
  EXPECT_EQ(catalogText(MessageKey::ModeLabel), u"Mode :");
  EXPECT_EQ(dayName(1), u"Lundi");

  setCurrentLanguage(Spanish);
  EXPECT_EQ(catalogText(MessageKey::ModeHost), u"Servidor");
  EXPECT_EQ(dayName(1), u"Lunes");

  // A value outside 0..2 is kept as stored but every lookup reads it as English.
  for (int32_t unknown : {7, -1, 3}) {
    setCurrentLanguage(unknown);
    // setCurrentLanguage keeps any integer unchanged; only the lookups fall back, and the overload
    // with an explicit language falls back the same way.
    EXPECT_EQ(currentLanguage(), unknown);
    EXPECT_EQ(catalogText(MessageKey::Exit), u"E&xit");
    EXPECT_EQ(dayName(1), u"Monday");
    EXPECT_EQ(catalogText(MessageKey::ModeHost, unknown), u"Host");
  }

  setCurrentLanguage(English);
  EXPECT_EQ(catalogText(MessageKey::ModeHost), u"Host");
}

}  // namespace
}  // namespace tk
