// SPDX-License-Identifier: Apache-2.0
// The module's PLM identifier services against the stand-in streamer and PLM objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JORTestSupport.h"
#include "ZAVStandIn.h"
#include "ZAVStandInPLM.h"
#include "ZAVStandInStreamer.h"
#include "services/JORUniversalCollabServices.h"

using JORSupport::Text;
using ZAVStandIn::MakePLMID;
using ZAVStandIn::Streamer;
using Op = Streamer::Op;

namespace {

// Each test starts from cleared PLM service records and a streamer of its own, so the counts,
// depths and texts it checks come from its own calls.
class CollabServicesTest : public ::testing::Test {
 protected:
  CollabServicesTest() { ZAVStandIn::ResetPLMServicesCalls(); }

  ZAVIBBStreamer_var Handle() { return ZAVIBBStreamer_var(_Streamer); }
  std::vector<Streamer::Item> Written() { return _Streamer->Items(); }

  ZAVStandIn::Streamer_var _Streamer = Streamer::Create();
};

}  // namespace

TEST_F(CollabServicesTest, AnIdentifierStreamedAndUnstreamedComesBack) {
  ZAVPLMID id = MakePLMID(0x2A);
  ZAVIBBStreamer_var streamer = Handle();
  ASSERT_EQ(JORUniversalCollabServices::StreamPLMID(id, streamer), S_OK);
  const std::string text = ZAVStandIn::PLMIDText(id);
  EXPECT_EQ(Written(), std::vector<Streamer::Item>{Text(text)});
  // The depths recorded inside the calls are 1, while the one read at the end of the test is 0:
  // the service has to hold one guard around both the marshalling and the streamer access, and
  // give it up before it returns.
  EXPECT_EQ(ZAVStandIn::PLMServicesCalls().MarshallingGuardDepth, 1);
  EXPECT_EQ(_Streamer->LastGuardDepth(), 1);

  // What the other side receives: the same bytes in a streamer of its own.
  ZAVStandIn::Streamer_var received = Streamer::Create();
  ASSERT_EQ(received->Load(_Streamer->Bytes().data(), _Streamer->Bytes().size()), S_OK);
  ZAVIBBStreamer_var receiving(received);
  ZAVPLMID back;
  ASSERT_EQ(JORUniversalCollabServices::UnstreamPLMID(back, receiving), S_OK);
  EXPECT_TRUE(back == id);
  EXPECT_EQ(ZAVStandIn::PLMServicesCalls().LastUnmarshallingText, text);
  EXPECT_EQ(ZAVStandIn::PLMServicesCalls().UnmarshallingGuardDepth, 1);
  EXPECT_EQ(received->LastGuardDepth(), 1);
  EXPECT_EQ(received->ItemsRead(), 1);
  EXPECT_EQ(ZAVStandIn::NavigationUnlockDepth(), 0);
}

// MarshallingResult and NullText count only when MarshallingKnob is set. Writes tells whether an
// item ends up in the streamer, which is not the same as WriteString having been called.
struct StreamCase {
  const char* Name;
  bool MarshallingKnob;
  HRESULT MarshallingResult;
  bool NullText;
  HRESULT WriteResult;  // S_OK: no knob on WriteString
  HRESULT Expected;
  bool Writes;
};

// The two S_FALSE answers are treated differently. From the marshalling it is dropped once there
// is a text, and the write's S_OK is returned; from the write it is passed on. A null text gives
// E_FAIL even though the marshalling itself succeeded.
TEST_F(CollabServicesTest, StreamPLMIDAnswersEachFailure) {
  const StreamCase cases[] = {
      {"marshalling fails", true, E_OUTOFMEMORY, false, S_OK, E_OUTOFMEMORY, false},
      {"marshalling gives a null text", true, S_OK, true, S_OK, E_FAIL, false},
      {"marshalling gives a null text with S_FALSE", true, S_FALSE, true, S_OK, E_FAIL, false},
      {"marshalling answers S_FALSE with a text", true, S_FALSE, false, S_OK, S_OK, true},
      {"write fails", false, S_OK, false, E_OUTOFMEMORY, E_OUTOFMEMORY, false},
      {"write answers S_FALSE", false, S_OK, false, S_FALSE, S_FALSE, true},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ZAVStandIn::Streamer_var streamer = Streamer::Create();
    ZAVIBBStreamer_var handle(streamer);
    // The streamer is new for each case, so the first WriteString is the one the service makes.
    if (c.WriteResult != S_OK) streamer->SetNthAnswer(Op::WriteString, 1, c.WriteResult);
    ZAVPLMID id = MakePLMID(5);
    HRESULT result;
    if (c.MarshallingKnob) {
      // The knob lives only in this block, so the cases that set the write's answer marshal
      // normally.
      ZAVStandIn::ScopedMarshallingAnswer knob(c.MarshallingResult, c.NullText);
      result = JORUniversalCollabServices::StreamPLMID(id, handle);
    } else {
      result = JORUniversalCollabServices::StreamPLMID(id, handle);
    }
    EXPECT_EQ(result, c.Expected);
    EXPECT_EQ(streamer->Items().size(), c.Writes ? 1u : 0u);
    // For "write fails" this is true while Writes is false: one WriteString call, no item kept.
    // For S_FALSE with a text, FAILED(S_FALSE) is false and NullText is false, so the write is
    // reached as well.
    const bool reachesWrite = !(c.MarshallingKnob && (FAILED(c.MarshallingResult) || c.NullText));
    EXPECT_EQ(streamer->CallCount(Op::WriteString), reachesWrite ? 1 : 0);
    EXPECT_EQ(ZAVStandIn::PLMServicesCalls().MarshallingGuardDepth, 1);
    EXPECT_EQ(ZAVStandIn::NavigationUnlockDepth(), 0);
  }
}

// One value for each step that can go wrong. The length and read faults are set on the streamer in
// the switch; NoTextNext needs an item put in front beforehand, and UnmarshallingFails a knob
// around the call.
enum class UnstreamFault {
  None,
  LengthFails,
  LengthZero,
  LengthNegative,
  LengthSFalse,
  ReadFails,
  ReadSFalse,
  ReadWithoutNul,
  UnmarshallingFails,
  NoTextNext
};

// Reads and Unmarshals show how far the call got before it answered Expected.
struct UnstreamCase {
  const char* Name;
  UnstreamFault Fault;
  HRESULT Expected;
  int Reads;  // ReadString calls
  bool Unmarshals;
};

// The service asks for the length, reads, then unmarshals, and stops at the first failure. S_FALSE
// from the length or the read counts as success and does not show in the result, unlike S_FALSE
// from the write in StreamPLMID.
TEST_F(CollabServicesTest, UnstreamPLMIDAnswersEachFailure) {
  const UnstreamCase cases[] = {
      {"a good text", UnstreamFault::None, S_OK, 1, true},
      {"length fails", UnstreamFault::LengthFails, E_OUTOFMEMORY, 0, false},
      {"no text next", UnstreamFault::NoTextNext, E_FAIL, 0, false},
      {"length 0", UnstreamFault::LengthZero, E_FAIL, 0, false},
      {"length -5", UnstreamFault::LengthNegative, E_FAIL, 0, false},
      {"length answers S_FALSE", UnstreamFault::LengthSFalse, S_OK, 1, true},
      {"read fails", UnstreamFault::ReadFails, E_OUTOFMEMORY, 1, false},
      {"read answers S_FALSE", UnstreamFault::ReadSFalse, S_OK, 1, true},
      // The buffer's last byte is made NUL: the text ends there, nothing past it is read.
      {"read fills the buffer without NUL", UnstreamFault::ReadWithoutNul, S_OK, 1, true},
      {"unmarshalling fails", UnstreamFault::UnmarshallingFails, E_NOTIMPL, 1, true},
  };
  // Two different identifiers, so that the check after the call can tell a result that was set
  // from one left alone.
  const ZAVPLMID streamed = MakePLMID(0x80);
  const ZAVPLMID before = MakePLMID(1);
  for (const UnstreamCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // UnmarshallingCalls is compared with 0 or 1 in each case, so the calls of earlier cases must
    // not add up.
    ZAVStandIn::ResetPLMServicesCalls();
    ZAVStandIn::Streamer_var streamer = Streamer::Create();
    // With an integer in front, the text is still in the streamer but is not the next item.
    if (c.Fault == UnstreamFault::NoTextNext) streamer->WriteInt(7);
    streamer->WriteString(ZAVStandIn::PLMIDText(streamed).c_str());
    ZAVIBBStreamer_var handle(streamer);
    switch (c.Fault) {
      case UnstreamFault::LengthFails:
        streamer->SetNthAnswer(Op::GetNextStringLength, 1, E_OUTOFMEMORY);
        break;
      case UnstreamFault::LengthZero:
        // The text itself is intact and only its announced length is wrong. A length of 0 or below
        // has to be refused before any read, hence the zero ReadString calls.
        streamer->AnnounceNthLength(1, 0);
        break;
      case UnstreamFault::LengthNegative:
        streamer->AnnounceNthLength(1, -5);
        break;
      case UnstreamFault::LengthSFalse:
        streamer->SetNthAnswer(Op::GetNextStringLength, 1, S_FALSE);
        break;
      case UnstreamFault::ReadFails:
        streamer->SetNthAnswer(Op::ReadString, 1, E_OUTOFMEMORY);
        break;
      case UnstreamFault::ReadSFalse:
        streamer->SetNthAnswer(Op::ReadString, 1, S_FALSE);
        break;
      case UnstreamFault::ReadWithoutNul:
        // The streamed identifier is still expected here, so the NUL the service sets must not
        // cost the text a character.
        streamer->FillNthRead(1, '7');
        break;
      default:
        break;
    }
    ZAVPLMID id = before;
    HRESULT result;
    if (c.Fault == UnstreamFault::UnmarshallingFails) {
      ZAVStandIn::ScopedUnmarshallingAnswer knob(E_NOTIMPL);
      result = JORUniversalCollabServices::UnstreamPLMID(id, handle);
    } else {
      result = JORUniversalCollabServices::UnstreamPLMID(id, handle);
    }
    EXPECT_EQ(result, c.Expected);
    // The identifier changes only on success. Even when the text was read and the unmarshalling
    // then failed, it keeps the value it had before.
    EXPECT_TRUE(id == (SUCCEEDED(c.Expected) ? streamed : before));
    EXPECT_EQ(streamer->CallCount(Op::GetNextStringLength), 1);
    // A failing call counts here but takes no item: "read fails" gives one ReadString and no item
    // read, while "unmarshalling fails" gives one of each.
    EXPECT_EQ(streamer->CallCount(Op::ReadString), c.Reads);
    EXPECT_EQ(ZAVStandIn::PLMServicesCalls().UnmarshallingCalls, c.Unmarshals ? 1 : 0);
    // What was not read stays next.
    EXPECT_EQ(streamer->ItemsRead(), SUCCEEDED(c.Expected) || c.Unmarshals ? 1 : 0);
    EXPECT_EQ(streamer->LastGuardDepth(), 1);
    EXPECT_EQ(ZAVStandIn::NavigationUnlockDepth(), 0);
  }
}

// No knob is set: the refusal comes from the unmarshalling, which receives the text unaltered.
// Failure codes are negative HRESULTs, so whichever one it answers will do.
TEST_F(CollabServicesTest, AMalformedStreamedTextLeavesTheIdentifier) {
  _Streamer->WriteString("not an identifier");
  ZAVIBBStreamer_var streamer = Handle();
  ZAVPLMID id = MakePLMID(9);
  EXPECT_LT(JORUniversalCollabServices::UnstreamPLMID(id, streamer), 0);
  EXPECT_TRUE(id == MakePLMID(9));
  EXPECT_EQ(ZAVStandIn::PLMServicesCalls().LastUnmarshallingText, "not an identifier");
}

TEST_F(CollabServicesTest, AnEmptyStreamerHandleRaisesTheHostError) {
  ZAVIBBStreamer_var empty;
  ZAVPLMID id;
  EXPECT_THROW(
      {
        try {
          JORUniversalCollabServices::UnstreamPLMID(id, empty);
        } catch (const ZAVStandIn::NullVarError& error) {
          // EXPECT_THROW checks only the type, so the inner catch looks at the interface name and
          // rethrows for the outer check.
          EXPECT_EQ(error.InterfaceName(), "ZAVIBBStreamer");
          throw;
        }
      },
      ZAVStandIn::NullVarError);
  // The exception leaves through the service, so its guard has to be released by unwinding too.
  EXPECT_EQ(ZAVStandIn::NavigationUnlockDepth(), 0);

  EXPECT_THROW(JORUniversalCollabServices::StreamPLMID(id, empty), ZAVStandIn::NullVarError);
  // StreamPLMID uses the handle only once it has a text to write.
  ZAVStandIn::ScopedMarshallingAnswer failing(E_OUTOFMEMORY, false);
  EXPECT_EQ(JORUniversalCollabServices::StreamPLMID(id, empty), E_OUTOFMEMORY);
  EXPECT_EQ(ZAVStandIn::NavigationUnlockDepth(), 0);
}

// BareComponent is a component made with an empty identificator, NotAComponent an object of
// another type, and Nothing leaves the related handle empty.
enum class Related { Component, BareComponent, NotAComponent, Nothing };

struct OccurrenceCase {
  const char* Name;
  bool EmptyHandle;
  Related Object;
  HRESULT RelatedResult;
  HRESULT Expected;
  bool GetsIdentificator;
};

// The related object's answer comes back unchanged, S_FALSE included. S_OK therefore does not
// promise an identificator: "no component" and "component without identificator" both answer it
// and leave the out pointer as it was.
TEST_F(CollabServicesTest, GetAdpPLMIDFromOccurrenceAnswersEachCase) {
  const OccurrenceCase cases[] = {
      {"a component", false, Related::Component, S_OK, S_OK, true},
      {"a component with S_FALSE", false, Related::Component, S_FALSE, S_FALSE, true},
      {"empty occurrence handle", true, Related::Component, S_OK, E_INVALIDARG, false},
      {"related object fails", false, Related::Component, E_NOTIMPL, E_NOTIMPL, false},
      {"no related object", false, Related::Nothing, S_FALSE, S_FALSE, false},
      {"no component", false, Related::NotAComponent, S_OK, S_OK, false},
      {"component without identificator", false, Related::BareComponent, S_OK, S_OK, false},
  };
  // A live object whose address fills the out pointer before each call, so that an untouched
  // pointer can be told from one set to null.
  ZAVVar<ZAVStandIn::PLMIdentificator> sentinel =
      ZAVStandIn::PLMIdentificator::Create(MakePLMID(0));
  for (const OccurrenceCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ZAVVar<ZAVStandIn::PLMComponent> component =
        c.Object == Related::BareComponent
            ? ZAVStandIn::PLMComponent::Create(ZAVVar<ZAVStandIn::PLMIdentificator>())
            : ZAVStandIn::PLMComponent::Create(MakePLMID(0x11));
    ZAVBaseUnknown_var related;
    if (c.Object == Related::Component || c.Object == Related::BareComponent)
      related = ZAVBaseUnknown_var(component);
    else if (c.Object == Related::NotAComponent)
      related = ZAVStandIn::CreateLateTypeObject("ZAVStandInPart");
    ZAVVar<ZAVStandIn::PLMOccurrence> occurrence =
        ZAVStandIn::PLMOccurrence::Create(related, c.RelatedResult);
    ZAVIPLMNavOccurrence_var handle;
    if (!c.EmptyHandle) handle = ZAVIPLMNavOccurrence_var(occurrence);

    ZAVIAdpPLMIdentificator* identificator = sentinel.Get();
    // Counted once the case's objects exist, so an equal count after the call means that the
    // service left no extra object alive.
    const long alive = ZAVStandIn::LiveObjectCount();
    EXPECT_EQ(JORUniversalCollabServices::GetAdpPLMIDFromOccurrence(handle, identificator),
              c.Expected);
    EXPECT_EQ(ZAVStandIn::NavigationUnlockDepth(), 0);
    EXPECT_EQ(occurrence->RelatedObjectCalls(), c.EmptyHandle ? 0 : 1);
    // The depth stays at -1 when the occurrence is never asked for its related object.
    EXPECT_EQ(occurrence->LastGuardDepth(), c.EmptyHandle ? -1 : 1);
    EXPECT_EQ(ZAVStandIn::LiveObjectCount(), alive);
    if (!c.GetsIdentificator) {
      EXPECT_EQ(identificator, sentinel.Get());
      continue;
    }
    ASSERT_NE(identificator, sentinel.Get());
    // The caller owns the reference that comes with the pointer; adopting it releases it at the
    // end of the case without adding another.
    ZAVVar<ZAVIAdpPLMIdentificator> owned = ZAVVar<ZAVIAdpPLMIdentificator>::Adopt(identificator);
    ZAVPLMID id;
    EXPECT_EQ(owned->GetPLMID(id), S_OK);
    EXPECT_TRUE(id == MakePLMID(0x11));
  }
}

// Comparing addresses shows that the result is the left-hand object itself, for a plain and for an
// rvalue source.
TEST(CollabServicesAssignmentTest, AssignmentsAnswerTheObjectAssignedTo) {
  JORUniversalCollabServices a;
  JORUniversalCollabServices b;
  EXPECT_EQ(&(a = b), &a);
  EXPECT_EQ(&(a = std::move(b)), &a);
}
