// SPDX-License-Identifier: Apache-2.0
// The stand-in streamer: reading rules, fault knobs, and its byte form.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "JORTestSupport.h"
#include "ZAVStandInStreamer.h"

using JORSupport::Int;
using JORSupport::Text;
using ZAVStandIn::Streamer;
using ZAVStandIn::StreamError;
using Op = Streamer::Op;
using Bytes = std::vector<uint8_t>;

namespace {

// Reads the next text the way every reader of the module does.
HRESULT ReadText(Streamer& ioStreamer, std::string* oText) {
  // The length is asked for first because it sizes the buffer. It includes the NUL, so "abc" needs
  // 4 bytes and even an empty text needs 1. Asking consumes nothing, so the text is still next for
  // ReadString.
  int32_t length = 0;
  HRESULT result = ioStreamer.GetNextStringLength(&length);
  if (FAILED(result)) return result;
  std::vector<char> buffer(static_cast<size_t>(length));
  result = ioStreamer.ReadString(buffer.data());
  // The string is built up to the first NUL, and the output stays untouched when the read fails.
  if (SUCCEEDED(result)) *oText = std::string(buffer.data());
  return result;
}

// Four magic bytes, the version at offset 4, then reserved bytes that must be zero. Items start at
// offset 8.
const Bytes kHeader = {'Z', 'B', 'B', 'S', 1, 0, 0, 0};

// An item byte at index i lands at offset 8 + i, which is how the offsets in the malformed table
// are worked out.
Bytes WithHeader(const Bytes& iItems) {
  Bytes bytes = kHeader;
  bytes.insert(bytes.end(), iItems.begin(), iItems.end());
  return bytes;
}

class StreamerTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so items, read position, call counts and armed
  // faults do not carry over.
  ZAVStandIn::Streamer_var _Streamer = Streamer::Create();
};

}  // namespace

TEST_F(StreamerTest, GivesBackWhatWasWrittenInOrder) {
  // The values cover both integer limits, an empty text, bytes above 0x7F and a text far larger
  // than a small fixed buffer.
  const std::string longText(100000, 'x');
  ASSERT_EQ(_Streamer->WriteInt(-1), S_OK);
  ASSERT_EQ(_Streamer->WriteString(""), S_OK);
  ASSERT_EQ(_Streamer->WriteInt(INT32_MIN), S_OK);
  ASSERT_EQ(_Streamer->WriteString("Rad \xC3\xBC"), S_OK);
  ASSERT_EQ(_Streamer->WriteInt(INT32_MAX), S_OK);
  ASSERT_EQ(_Streamer->WriteString(longText.c_str()), S_OK);

  int32_t value = 0;
  std::string text;
  // Starts as 1 so that the expected 0 must really have been written by the call.
  int atEnd = 1;
  EXPECT_EQ(_Streamer->IsAtEnd(&atEnd), S_OK);
  EXPECT_EQ(atEnd, 0);
  EXPECT_EQ(_Streamer->ReadInt(&value), S_OK);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(ReadText(*_Streamer, &text), S_OK);
  EXPECT_EQ(text, "");
  EXPECT_EQ(_Streamer->ReadInt(&value), S_OK);
  EXPECT_EQ(value, INT32_MIN);
  EXPECT_EQ(ReadText(*_Streamer, &text), S_OK);
  EXPECT_EQ(text, "Rad \xC3\xBC");
  EXPECT_EQ(_Streamer->ReadInt(&value), S_OK);
  EXPECT_EQ(value, INT32_MAX);
  EXPECT_EQ(ReadText(*_Streamer, &text), S_OK);
  EXPECT_EQ(text, longText);
  EXPECT_EQ(_Streamer->IsAtEnd(&atEnd), S_OK);
  EXPECT_NE(atEnd, 0);

  // Rewinding resets the read position alone; the items stay and can be read again.
  EXPECT_EQ(_Streamer->Rewind(), S_OK);
  EXPECT_EQ(_Streamer->ReadInt(&value), S_OK);
  EXPECT_EQ(value, -1);
}

TEST_F(StreamerTest, AnnouncesTheTextLengthWithItsNulWithoutConsuming) {
  _Streamer->WriteString("abc");
  int32_t length = 0;
  EXPECT_EQ(_Streamer->GetNextStringLength(&length), S_OK);
  EXPECT_EQ(length, 4);
  // Asked twice on purpose: a second query must give the same answer, and the item count must stay
  // at 0.
  EXPECT_EQ(_Streamer->GetNextStringLength(&length), S_OK);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(_Streamer->ItemsRead(), 0);

  char buffer[4] = {'?', '?', '?', '?'};
  EXPECT_EQ(_Streamer->ReadString(buffer), S_OK);
  // Comparing 4 bytes includes the NUL, which has to overwrite the last '?'.
  EXPECT_EQ(std::memcmp(buffer, "abc", 4), 0);
  EXPECT_EQ(_Streamer->ItemsRead(), 1);
}

// Every read that does not fit the next item fails and leaves that item next.
TEST_F(StreamerTest, ReadsOfTheWrongKindOrPastTheEndConsumeNothing) {
  _Streamer->WriteInt(7);
  _Streamer->WriteString("t");

  // The value 99 is never written to the stream, so finding it later proves that a failed call
  // left its output alone.
  int32_t value = 99;
  int32_t length = 99;
  char buffer[8] = {};
  EXPECT_LT(_Streamer->ReadString(buffer), 0);
  EXPECT_LT(_Streamer->GetNextStringLength(&length), 0);
  EXPECT_EQ(length, 99);
  // The integer is still next although two text calls failed on it just before.
  ASSERT_EQ(_Streamer->ReadInt(&value), S_OK);
  EXPECT_EQ(value, 7);

  value = 99;
  EXPECT_LT(_Streamer->ReadInt(&value), 0);
  EXPECT_EQ(value, 99);
  std::string text;
  ASSERT_EQ(ReadText(*_Streamer, &text), S_OK);
  EXPECT_EQ(text, "t");

  // Both items are consumed now, so each kind of read fails at the end, and the count of items
  // read stays at 2.
  EXPECT_LT(_Streamer->ReadInt(&value), 0);
  EXPECT_LT(_Streamer->GetNextStringLength(&length), 0);
  EXPECT_LT(_Streamer->ReadString(buffer), 0);
  EXPECT_EQ(value, 99);
  EXPECT_EQ(_Streamer->ItemsRead(), 2);
}

TEST_F(StreamerTest, RefusesATextLongerThanTheAnnouncedBuffer) {
  _Streamer->WriteString("abcdef");
  // The first length query will answer 3, while the text really needs 7 bytes with its NUL.
  _Streamer->AnnounceNthLength(1, 3);
  int32_t length = 0;
  ASSERT_EQ(_Streamer->GetNextStringLength(&length), S_OK);
  ASSERT_EQ(length, 3);
  char buffer[3] = {};
  // ReadString gets no buffer size, so the announced length is its only limit. It must refuse
  // here, since copying 7 bytes would overrun the 3-byte buffer.
  EXPECT_LT(_Streamer->ReadString(buffer), 0);
  std::string text;
  // The refusal did not consume the text, and a new query without a forced answer gives the true
  // length again.
  EXPECT_EQ(ReadText(*_Streamer, &text), S_OK);
  EXPECT_EQ(text, "abcdef");
}

TEST_F(StreamerTest, RefusesANullText) {
  // Null is an error, unlike "", which is a valid text of length 1.
  EXPECT_EQ(_Streamer->WriteString(nullptr), E_INVALIDARG);
  EXPECT_TRUE(_Streamer->Items().empty());
}

TEST_F(StreamerTest, AFailingWriteWritesNothing) {
  // This counter runs over integer and text writes together, so the second write is the text. The
  // later integer is stored directly after the first one.
  _Streamer->FailNthWrite(2);
  EXPECT_EQ(_Streamer->WriteInt(1), S_OK);
  EXPECT_EQ(_Streamer->WriteString("lost"), E_FAIL);
  EXPECT_EQ(_Streamer->WriteInt(3), S_OK);
  EXPECT_EQ(_Streamer->Items(), (std::vector<Streamer::Item>{Int(1), Int(3)}));
}

TEST_F(StreamerTest, AForcedFailureDoesNoWorkAndAForcedSuccessDoesItsWork) {
  // These answers are counted for each operation separately: the second WriteInt fails although a
  // WriteString also takes place. A failure code suppresses the work, so 9 is never stored, while
  // S_FALSE is a success code and "kept" is stored.
  _Streamer->SetNthAnswer(Op::WriteInt, 2, E_OUTOFMEMORY);
  _Streamer->SetNthAnswer(Op::WriteString, 1, S_FALSE);
  EXPECT_EQ(_Streamer->WriteInt(1), S_OK);
  EXPECT_EQ(_Streamer->WriteInt(9), E_OUTOFMEMORY);
  EXPECT_EQ(_Streamer->WriteString("kept"), S_FALSE);
  EXPECT_EQ(_Streamer->WriteInt(2), S_OK);
  EXPECT_EQ(_Streamer->Items(), (std::vector<Streamer::Item>{Int(1), Text("kept"), Int(2)}));

  // A forced read failure leaves both the output and the position alone, so the next call still
  // delivers the first integer.
  _Streamer->SetNthAnswer(Op::ReadInt, 1, E_FAIL);
  int32_t value = 0;
  EXPECT_EQ(_Streamer->ReadInt(&value), E_FAIL);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(_Streamer->ReadInt(&value), S_OK);
  EXPECT_EQ(value, 1);

  _Streamer->SetNthAnswer(Op::GetNextStringLength, 1, E_FAIL);
  _Streamer->SetNthAnswer(Op::ReadString, 1, E_FAIL);
  // Any non-negative HRESULT counts as success, so 5 has to be passed on unchanged while the text
  // is read normally.
  _Streamer->SetNthAnswer(Op::ReadString, 2, 5);
  int32_t length = -7;
  EXPECT_EQ(_Streamer->GetNextStringLength(&length), E_FAIL);
  EXPECT_EQ(length, -7);
  char buffer[5] = {};
  EXPECT_EQ(_Streamer->ReadString(buffer), E_FAIL);
  // Only the integer has been consumed so far; the failed ReadString left the text next.
  EXPECT_EQ(_Streamer->ItemsRead(), 1);
  EXPECT_EQ(_Streamer->ReadString(buffer), 5);
  EXPECT_STREQ(buffer, "kept");
  EXPECT_EQ(_Streamer->ItemsRead(), 2);
  // Failed calls count as well: three WriteInt calls stored two integers.
  EXPECT_EQ(_Streamer->CallCount(Op::WriteInt), 3);
  EXPECT_EQ(_Streamer->CallCount(Op::ReadString), 2);
}

TEST_F(StreamerTest, AnAnnouncedLengthConsumesNothing) {
  _Streamer->WriteString("next");
  // Zero and negative lengths are passed on as they are, so a reader's handling of senseless
  // lengths can be tested.
  _Streamer->AnnounceNthLength(1, 0);
  _Streamer->AnnounceNthLength(2, -5);
  int32_t length = 99;
  EXPECT_EQ(_Streamer->GetNextStringLength(&length), S_OK);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(_Streamer->GetNextStringLength(&length), S_OK);
  EXPECT_EQ(length, -5);
  EXPECT_EQ(_Streamer->GetNextStringLength(&length), S_OK);
  // The third query has no forced answer and gives the real length, 4 characters plus the NUL.
  EXPECT_EQ(length, 5);
  EXPECT_EQ(_Streamer->CallCount(Op::GetNextStringLength), 3);
  EXPECT_EQ(_Streamer->CallCount(Op::ReadString), 0);
}

TEST_F(StreamerTest, AFilledReadLeavesNoNulInTheAnnouncedBuffer) {
  _Streamer->WriteString("abc");
  _Streamer->WriteString("de");
  // A filled read puts the given character where the NUL and any spare bytes of the announced
  // length would be.
  _Streamer->FillNthRead(1, '#');
  _Streamer->FillNthRead(2, '*');
  char buffer[6] = {'?', '?', '?', '?', '?', '?'};
  int32_t length = 0;
  ASSERT_EQ(_Streamer->GetNextStringLength(&length), S_OK);
  ASSERT_EQ(length, 4);
  EXPECT_EQ(_Streamer->ReadString(buffer), S_OK);
  // With 4 bytes announced, "abc" is followed by one '#' in place of the NUL. The last two bytes
  // lie beyond the announcement and must keep their '?'.
  EXPECT_EQ(std::string(buffer, 6), "abc#??");
  // A longer announcement is filled to its end.
  _Streamer->AnnounceNthLength(1, 5);
  // The forced length counts from the moment it was set, so it takes this query although an
  // earlier one was made.
  ASSERT_EQ(_Streamer->GetNextStringLength(&length), S_OK);
  EXPECT_EQ(_Streamer->ReadString(buffer), S_OK);
  // Five bytes were announced for "de", so three '*' follow the text and the sixth byte is
  // untouched.
  EXPECT_EQ(std::string(buffer, 6), "de***?");
  EXPECT_EQ(_Streamer->ItemsRead(), 2);
}

TEST_F(StreamerTest, SavesTheDocumentedBytes) {
  _Streamer->WriteInt(-1);
  _Streamer->WriteString("ab");
  _Streamer->WriteInt(0x01020304);
  // Each item is a tag byte, 0x49 for an integer or 0x54 for a text, followed by a little-endian
  // 32-bit number. For a text that number counts the NUL, so "ab" is stored with 3. The integer
  // 0x01020304 comes out as 4, 3, 2, 1.
  EXPECT_EQ(_Streamer->Save(), WithHeader({0x49, 0xFF, 0xFF, 0xFF, 0xFF, 0x54, 3, 0, 0, 0, 'a', 'b',
                                           0, 0x49, 4, 3, 2, 1}));
}

TEST_F(StreamerTest, LoadsWhatItSavedAndReadsFromTheStart) {
  _Streamer->WriteString("first");
  _Streamer->WriteInt(42);
  _Streamer->WriteString("");
  const Bytes saved = _Streamer->Save();

  ZAVStandIn::Streamer_var loaded = Streamer::Create();
  loaded->WriteInt(1);  // replaced by the load
  StreamError error;
  ASSERT_EQ(loaded->Load(saved.data(), saved.size(), &error), S_OK) << error.Message();
  EXPECT_EQ(loaded->Items(), _Streamer->Items());
  // Saving the loaded stream must reproduce the input byte for byte, so the form has one spelling
  // for a given list of items.
  EXPECT_EQ(loaded->Save(), saved);
  std::string text;
  EXPECT_EQ(ReadText(*loaded, &text), S_OK);
  EXPECT_EQ(text, "first");
}

// Offset is the exact position the error must name, while What only has to occur somewhere in its
// message.
struct MalformedCase {
  const char* Name;
  Bytes Data;
  size_t Offset;
  const char* What;
};

// One table of broken byte forms; each names the byte at fault.
TEST_F(StreamerTest, RejectsMalformedBytesNamingTheOffset) {
  // Incomplete items are reported at their tag, and bad content at the byte itself. In the last
  // case an integer fills offsets 8 to 12 and an empty text 13 to 18, so the cut text is reported
  // at 19. In "text without NUL" the tag and count take 8 to 12, 'a' is at 13 and the final 'b' at
  // 14.
  const std::vector<MalformedCase> cases = {
      {"empty", {}, 0, "bad header"},
      {"short header", {'Z', 'B', 'B', 'S', 1, 0, 0}, 0, "bad header"},
      {"wrong magic", {'Z', 'B', 'B', 'X', 1, 0, 0, 0}, 0, "bad header"},
      {"unknown version", {'Z', 'B', 'B', 'S', 2, 0, 0, 0}, 4, "version"},
      {"reserved bytes", {'Z', 'B', 'B', 'S', 1, 0, 1, 0}, 6, "reserved"},
      {"unknown tag", WithHeader({0x49, 1, 0, 0, 0, 0x07}), 13, "unknown tag 0x07"},
      {"truncated integer", WithHeader({0x49, 1, 0, 0}), 8, "truncated integer"},
      {"truncated text length", WithHeader({0x54, 2, 0}), 8, "truncated text length"},
      {"text of length 0", WithHeader({0x54, 0, 0, 0, 0}), 8, "length 0"},
      {"text past the data", WithHeader({0x54, 4, 0, 0, 0, 'a', 'b', 0}), 8, "runs past"},
      {"huge text count", WithHeader({0x54, 0xFF, 0xFF, 0xFF, 0xFF, 0}), 8, "above the limit"},
      {"text without NUL", WithHeader({0x54, 2, 0, 0, 0, 'a', 'b'}), 14, "does not end with NUL"},
      {"NUL inside a text", WithHeader({0x54, 4, 0, 0, 0, 'a', 0, 'b', 0}), 14, "NUL inside"},
      {"fault after good items", WithHeader({0x49, 1, 0, 0, 0, 0x54, 1, 0, 0, 0, 0, 0x54}), 19,
       "truncated text length"},
  };
  _Streamer->WriteInt(5);
  _Streamer->WriteString("kept");
  int32_t value = 0;
  // One item is read first so that the position differs from its starting value; a load that reset
  // it before failing would show up.
  ASSERT_EQ(_Streamer->ReadInt(&value), S_OK);
  const Bytes before = _Streamer->Save();

  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.Name);
    StreamError error;
    EXPECT_EQ(_Streamer->Load(c.Data.data(), c.Data.size(), &error), E_INVALIDARG);
    EXPECT_EQ(error.Offset, c.Offset) << error.Message();
    EXPECT_NE(error.What.find(c.What), std::string::npos) << error.Message();
    // Inspect has to give the same verdict, here without a place to store the items.
    EXPECT_EQ(Streamer::Inspect(c.Data.data(), c.Data.size(), nullptr), E_INVALIDARG);
    // Nothing is half-loaded: content and read position stay.
    EXPECT_EQ(_Streamer->Save(), before);
    EXPECT_EQ(_Streamer->ItemsRead(), 1);
  }
}

TEST_F(StreamerTest, AnEmptyStreamLoadsAndIsAtItsEnd) {
  StreamError error;
  // The header alone is a complete form with no items, unlike zero bytes of data, which are
  // rejected.
  ASSERT_EQ(_Streamer->Load(kHeader.data(), kHeader.size(), &error), S_OK);
  int atEnd = 0;
  EXPECT_EQ(_Streamer->IsAtEnd(&atEnd), S_OK);
  EXPECT_NE(atEnd, 0);
  int32_t value = 0;
  EXPECT_LT(_Streamer->ReadInt(&value), 0);
}

namespace {

// A well-formed byte form of at least iMinSize bytes: random integers (some whose bytes look like
// tags) and texts (labels, empty ones, runs of tag bytes), and now and then a long text, which
// may lie across the middle.
Bytes RandomForm(std::mt19937_64& ioRandom, size_t iMinSize) {
  auto below = [&](uint64_t iBound) { return ioRandom() % iBound; };
  ZAVStandIn::Streamer_var streamer = Streamer::Create();
  // The size is checked before each item, so the last one may carry the form past the minimum.
  while (streamer->Bytes().size() < iMinSize) {
    switch (below(8)) {
      case 0:
        // All four bytes of these integers equal a tag, so code that searches for tags instead of
        // following the lengths finds false item starts.
        streamer->WriteInt(below(2) ? 0x49494949 : 0x54545454);
        break;
      case 1:
        streamer->WriteInt(static_cast<int32_t>(ioRandom()));
        break;
      case 2:
        streamer->WriteString(std::string(below(40), below(2) ? 'I' : 'T').c_str());
        break;
      case 3:
        // One roll in twenty of this case gives a long text; the others fall through to an
        // ordinary label.
        if (below(20) == 0) {
          streamer->WriteString(std::string(1000 + below(20000), below(2) ? 'I' : 'x').c_str());
          break;
        }
        [[fallthrough]];
      default: {
        std::string label(below(18), 'a');
        // The range is 1 to 255 because a NUL would end the text early at c_str.
        for (char& c : label) c = static_cast<char>(1 + below(255));
        streamer->WriteString(label.c_str());
      }
    }
  }
  return streamer->Save();
}

// A fault somewhere: a byte changed (a NUL, a tag, anything), a count replaced, or the end cut.
void Damage(std::mt19937_64& ioRandom, Bytes& ioForm) {
  // The form must not be empty, since its size is the divisor. The caller's forms have at least
  // 4096 bytes.
  const size_t at = ioRandom() % ioForm.size();
  switch (ioRandom() % 4) {
    case 0:
      ioForm[at] = 0;
      break;
    case 1:
      ioForm[at] = ioRandom() % 2 ? Streamer::IntTag : Streamer::TextTag;
      break;
    case 2:
      ioForm[at] = static_cast<uint8_t>(ioRandom());
      break;
    default:
      // At least one byte is dropped, and position 0 leaves nothing at all, not even the header.
      ioForm.resize(at);
  }
}

}  // namespace

// Load finds its answer in fewer steps than Inspect's walk of every item; both must agree on
// every form, and a rejection must name the same byte.
TEST_F(StreamerTest, LoadAcceptsExactlyWhatInspectAccepts) {
  // The seed alone drives size, content and damage, so the traced number is enough to repeat a
  // failing round.
  for (uint64_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 random(seed);
    // Every fourth seed uses a minimum of 4096 bytes, the others one between 70000 and 119999, so
    // both small and large forms are compared.
    Bytes form = RandomForm(random, seed % 4 == 0 ? 4096 : 70000 + random() % 50000);
    // Seeds divisible by 3 stay intact, which guarantees accepted forms. Damage may also happen to
    // leave a form valid, so no rejection is assumed here.
    if (seed % 3 != 0) Damage(random, form);
    std::vector<Streamer::Item> items;
    StreamError inspected;
    // The item-by-item walk serves as the reference for both the result and the error.
    const HRESULT expected = Streamer::Inspect(form.data(), form.size(), &items, &inspected);

    ZAVStandIn::Streamer_var streamer = Streamer::Create();
    // This item must vanish after an accepted load and survive a rejected one.
    streamer->WriteString("before");
    StreamError loaded;
    ASSERT_EQ(streamer->Load(form.data(), form.size(), &loaded), expected);
    if (expected == S_OK) {
      EXPECT_EQ(streamer->Items(), items);
    } else {
      // Comparing the whole message covers the description of the fault as well as its position.
      EXPECT_EQ(loaded.Message(), inspected.Message());
      EXPECT_EQ(streamer->Items(), (std::vector<Streamer::Item>{Text("before")}));
    }
  }
}
