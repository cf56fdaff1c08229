/*
 * Checks two formatters. FormatMessage fills the printf-style %s, %d and %u tokens from a list of
 * mixed-kind arguments, in the order the tokens appear. SubstituteArgs replaces each numbered
 * token %1..%9 with the argument it numbers. The cases cover how each argument kind prints under
 * each conversion, missing and surplus arguments, literal '%' signs, and that inserted text is
 * never rescanned. The last tests feed real catalog entries through both formatters in each
 * language.
 */
#include "catalog/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "catalog/catalog.h"
#include "support/test_support.h"

namespace tk {
namespace {

using test::Printable;

// Arguments may be std::u16string, string views, char16_t pointers (a null one prints nothing),
// and signed or unsigned integers of several widths.
TEST(FormatMessageTest, ConversionsAndArgumentKinds) {
  const std::u16string owned = u"Bell-1";
  const char16_t* nullText = nullptr;
  struct Case {
    std::u16string got;
    std::u16string_view want;
  };
  // A 32-bit value under the other sign's conversion is reinterpreted: -1 under %u gives
  // 4294967295, and 4294967295u under %d gives -1. A 64-bit value such as 5000000000 keeps its
  // value under %d. A missing argument leaves its token empty, so "a%sb%dc%u" with one argument
  // gives "a1bc". "%%" yields a single '%', and other tokens such as %x and %5d are copied as
  // written.
  const Case cases[] = {
      {FormatMessage(u"plain text", {}), u"plain text"},
      {FormatMessage(u"%s|%s|%s", {owned, std::u16string_view(u"view"), u"pointer"}),
       u"Bell-1|view|pointer"},
      {FormatMessage(u"[%s]", {nullText}), u"[]"},
      {FormatMessage(u"%d %u %d", {-42, 502u, int64_t{-9000000000}}), u"-42 502 -9000000000"},
      {FormatMessage(u"%u", {std::numeric_limits<uint64_t>::max()}), u"18446744073709551615"},
      {FormatMessage(u"%d", {std::numeric_limits<int64_t>::min()}), u"-9223372036854775808"},
      {FormatMessage(u"%u", {uint16_t{65535}}), u"65535"},
      // Wrong kinds read the bits as printf does with an int.
      {FormatMessage(u"%u", {-1}), u"4294967295"},
      {FormatMessage(u"%u", {std::numeric_limits<int32_t>::min()}), u"2147483648"},
      {FormatMessage(u"%d", {4294967295u}), u"-1"},
      {FormatMessage(u"%d", {2147483648u}), u"-2147483648"},
      {FormatMessage(u"%d", {uint64_t{5000000000}}), u"5000000000"},
      {FormatMessage(u"%s/%s", {7, 8u}), u"7/8"},
      {FormatMessage(u"error %d", {u"text"}), u"error text"},
      // Missing, surplus and unknown.
      {FormatMessage(u"a%sb%dc%u", {u"1"}), u"a1bc"},
      {FormatMessage(u"%s", {u"one", u"two", 3}), u"one"},
      {FormatMessage(u"100%% %x %5d%", {1}), u"100% %x %5d%"},
      {FormatMessage(u"%%s %s", {u"x"}), u"%s x"},
      // An argument is inserted, never interpreted.
      {FormatMessage(u"%s %s", {u"%s%d", u"é"}), u"%s%d é"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << Printable(c.got);
}

// The entry uses %s for the id and the text fields and %u for the port, so the same argument list
// fits every language. An empty IP argument leaves its slot blank.
TEST(FormatMessageTest, FillsTheBellRingLineInEachLanguage) {
  const uint16_t port = 502;
  const std::u16string id = u"7";
  EXPECT_EQ(
      FormatMessage(catalogText(MessageKey::BellRingSent, English),
                    {id, catalogText(MessageKey::TypeWaveshareRelay, English), u"Hall",
                     catalogText(MessageKey::ModeClient, English), u"192.168.1.20", port}),
      u"Bell ring sent - Device #7, Type: Waveshare Relay (8 relays, Modbus RTU), Desc: Hall, "
      u"Mode: Client, IP: 192.168.1.20, Port: 502");
  EXPECT_EQ(FormatMessage(catalogText(MessageKey::BellRingSent, Spanish),
                          {id, catalogText(MessageKey::TypeSymcodBridgeIp, Spanish), u"Patio",
                           catalogText(MessageKey::ModeHost, Spanish), u"", port}),
            u"Toque enviado - Dispositivo n° 7, Tipo: Symcod Bridge-IP, Descripción: Patio, "
            u"Modo: Servidor, IP: , Puerto: 502");
  // The listener-failure line takes the id and port, then the error code through %d.
  EXPECT_EQ(FormatMessage(catalogText(MessageKey::HostListenerFailed, French), {id, port, 10048}),
            u"Échec du démarrage de l'écouteur hôte pour le périphérique 7 sur le port 502 "
            u"(erreur 10048)");
}

// Each %N picks argument N-1 wherever it stands, so an argument can repeat or come out of order.
TEST(SubstituteArgsTest, NumberSelectsTheArgument) {
  struct Case {
    std::u16string got;
    std::u16string_view want;
  };
  // A number with no argument stays as written, as %3 does with one argument. %0 and a lone '%'
  // are not tokens. Only one digit is read, so %12 becomes argument 1 followed by '2'. In "%%1"
  // the first '%' stays and the second starts %1. An argument reading "%2" is inserted without
  // being rescanned.
  const Case cases[] = {
      {SubstituteArgs(u"Period %1 -> %2", {u"2025-01-06", u"2025-02-06"}),
       u"Period 2025-01-06 -> 2025-02-06"},
      {SubstituteArgs(u"%2 before %1, %2 again", {u"a", u"b"}), u"b before a, b again"},
      {SubstituteArgs(u"%1 and %3", {u"x"}), u"x and %3"},
      {SubstituteArgs(u"%0 % %%1 end%", {u"y"}), u"%0 % %y end%"},
      {SubstituteArgs(u"%1%2", {u"%2", u"z"}), u"%2z"},
      {SubstituteArgs(u"%9", {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"nine"}), u"nine"},
      {SubstituteArgs(u"%12", {u"one"}), u"one2"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << Printable(c.got);

  // The French confirmation places the name inside « » and the count before "événement(s) ?".
  EXPECT_EQ(
      SubstituteArgs(catalogText(MessageKey::DeleteScheduleConfirm, French), {u"Hiver", u"12"}),
      u"Supprimer l'horaire « Hiver » et ses 12 événement(s) ?\n"
      u"Cette action est irréversible.");
}

}  // namespace
}  // namespace tk
