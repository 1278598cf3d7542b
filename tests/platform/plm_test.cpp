// SPDX-License-Identifier: Apache-2.0
// PLM identifiers, their text form and the stand-in's knobs of the identifier services.
#include <gtest/gtest.h>

#include "ZAVQODNavPLMServices.h"
#include "ZAVStandIn.h"
#include "ZAVStandInPLM.h"

using ZAVStandIn::MakePLMID;

// Seed 0xF0 gives sixteen consecutive bytes ending at 0xFF, so each byte of the text shows a
// letter digit. That pins lower case on output as well as the 8-4-4-4-12 grouping.
TEST(PLMIDTest, MarshalsToTextAndBack) {
  const ZAVPLMID id = MakePLMID(0xF0);
  ZAVString text;
  ASSERT_EQ(ZAVQODNavPLMServices::PLMIDMarshalling(id, text), S_OK);
  EXPECT_FALSE(text.IsNull());
  EXPECT_TRUE(text == "f0f1f2f3-f4f5-f6f7-f8f9-fafbfcfdfeff");

  // The same identifier is parsed from upper-case text, so reading accepts a letter case that
  // writing does not produce.
  ZAVPLMID back;
  EXPECT_TRUE(back.IsNull());
  ASSERT_EQ(ZAVQODNavPLMServices::PLMIDUnmarshalling(
                ZAVString("F0F1F2F3-F4F5-F6F7-F8F9-FAFBFCFDFEFF"), back),
            S_OK);
  EXPECT_TRUE(back == id);
  EXPECT_FALSE(back != id);
}

TEST(PLMIDTest, UnmarshallingRejectsMalformedTextAndKeepsTheIdentifier) {
  // Apart from the empty text and the two with a wrong digit count, the entries keep the valid
  // length of 36 characters, so a length check alone cannot reject them. The last one starts with
  // a blank, which number parsers such as strtoul would skip.
  const char* const malformed[] = {
      "",
      "00010203-0405-0607-0809-0a0b0c0d0e0",    // one digit short
      "00010203-0405-0607-0809-0a0b0c0d0e0f0",  // one digit more
      "00010203-0405-0607-0809+0a0b0c0d0e0f",   // wrong separator
      "000102030-405-0607-0809-0a0b0c0d0e0f",   // separator moved
      "00010203-0405-0607-0809-0a0b0c0d0e0g",   // not a hex digit
      " 0010203-0405-0607-0809-0a0b0c0d0e0f",
  };
  // A recognisable value rather than a null identifier, so a parser that clears or partly fills
  // its output before failing is caught.
  const ZAVPLMID kept = MakePLMID(7);
  for (const char* text : malformed) {
    SCOPED_TRACE(text);
    ZAVPLMID id = kept;
    EXPECT_LT(ZAVQODNavPLMServices::PLMIDUnmarshalling(ZAVString(text), id), 0);
    EXPECT_TRUE(id == kept);
  }
  // A default-constructed string is a case of its own beside the "" in the table, and has to be
  // refused the same way.
  ZAVPLMID id = kept;
  EXPECT_LT(ZAVQODNavPLMServices::PLMIDUnmarshalling(ZAVString(), id), 0);
  EXPECT_TRUE(id == kept);
}

TEST(PLMIDTest, KnobsShapeTheServicesAnswers) {
  const ZAVPLMID id = MakePLMID(1);
  {
    // The knob works for the lifetime of this object, so the braces decide which calls get the
    // forced answer.
    ZAVStandIn::ScopedMarshallingAnswer failing(E_OUTOFMEMORY, false);
    ZAVString text;
    EXPECT_EQ(ZAVQODNavPLMServices::PLMIDMarshalling(id, text), E_OUTOFMEMORY);
    EXPECT_TRUE(text.IsNull());
    {
      // S_FALSE passes a SUCCEEDED check, so this models a call that reports success yet delivers
      // a null text. The inner knob wins while it lives, and the old content of the string has to
      // be replaced.
      ZAVStandIn::ScopedMarshallingAnswer nullText(S_FALSE, true);
      ZAVString other("old");
      EXPECT_EQ(ZAVQODNavPLMServices::PLMIDMarshalling(id, other), S_FALSE);
      EXPECT_TRUE(other.IsNull());
    }
    // With the inner scope closed, the outer answer is back in force, so nested knobs must restore
    // the previous setting and not the default.
    EXPECT_EQ(ZAVQODNavPLMServices::PLMIDMarshalling(id, text), E_OUTOFMEMORY);
  }
  ZAVString text;
  EXPECT_EQ(ZAVQODNavPLMServices::PLMIDMarshalling(id, text), S_OK);

  // The counters are shared by the whole process, so they are cleared before the one call that is
  // counted below.
  ZAVStandIn::ResetPLMServicesCalls();
  ZAVPLMID back;
  {
    ZAVStandIn::ScopedUnmarshallingAnswer failing(E_FAIL);
    EXPECT_EQ(ZAVQODNavPLMServices::PLMIDUnmarshalling(text, back), E_FAIL);
    EXPECT_TRUE(back.IsNull());
  }
  // A forced failure is still counted and its text still recorded, so callers can be checked even
  // when the service refuses.
  EXPECT_EQ(ZAVStandIn::PLMServicesCalls().UnmarshallingCalls, 1);
  EXPECT_EQ(ZAVStandIn::PLMServicesCalls().LastUnmarshallingText, text.CastToCharPtr());
  EXPECT_EQ(ZAVStandIn::PLMServicesCalls().UnmarshallingGuardDepth, 0);
}

TEST(PLMObjectsTest, ComponentHandsOutACountedIdentificator) {
  ZAVVar<ZAVStandIn::PLMIdentificator> identificator =
      ZAVStandIn::PLMIdentificator::Create(MakePLMID(3));
  ZAVVar<ZAVStandIn::PLMComponent> component = ZAVStandIn::PLMComponent::Create(identificator);
  ZAVIAdpPLMIdentificator* answered = nullptr;
  EXPECT_EQ(component->GetAdpIdentificator(answered), S_OK);
  ASSERT_EQ(answered, identificator.Get());
  // The getter hands out a counted reference, and Adopt lets the holder take over that count.
  ZAVVar<ZAVIAdpPLMIdentificator> held = ZAVVar<ZAVIAdpPLMIdentificator>::Adopt(answered);
  ZAVPLMID id;
  EXPECT_EQ(held->GetPLMID(id), S_OK);
  EXPECT_TRUE(id == MakePLMID(3));

  // A component without an identificator has to fail and leave the caller's pointer as it was.
  ZAVVar<ZAVStandIn::PLMComponent> bare =
      ZAVStandIn::PLMComponent::Create(ZAVVar<ZAVStandIn::PLMIdentificator>());
  ZAVIAdpPLMIdentificator* untouched = nullptr;
  EXPECT_LT(bare->GetAdpIdentificator(untouched), 0);
  EXPECT_EQ(untouched, nullptr);
}

TEST(PLMObjectsTest, OccurrenceAnswersItsRelatedObject) {
  ZAVBaseUnknown_var component(ZAVStandIn::PLMComponent::Create(MakePLMID(4)).Get());
  ZAVVar<ZAVStandIn::PLMOccurrence> occurrence = ZAVStandIn::PLMOccurrence::Create(component);
  ZAVBaseUnknown* related = nullptr;
  EXPECT_EQ(occurrence->GetRelatedObject(&related), S_OK);
  ZAVBaseUnknown_var held = ZAVBaseUnknown_var::Adopt(related);
  EXPECT_EQ(held.Get(), component.Get());
  // The object comes back through its base interface; a non-null result here shows that it still
  // answers for the component interface.
  EXPECT_FALSE(!ZAVIPLMComponent_var(held));

  // The second argument fixes the answer: no object is handed out, yet the call is counted.
  ZAVVar<ZAVStandIn::PLMOccurrence> failing =
      ZAVStandIn::PLMOccurrence::Create(component, E_NOTIMPL);
  ZAVBaseUnknown* none = nullptr;
  EXPECT_EQ(failing->GetRelatedObject(&none), E_NOTIMPL);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(failing->RelatedObjectCalls(), 1);
}
