// SPDX-License-Identifier: Apache-2.0
// The checks of the conformance kit and their runner. Each check calls the host as the plug-in
// does and states what the plug-in relies on in the answer; nothing here includes more than the
// contract headers.
#include "JORHostConformance.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "JORUniSceneQueryServices.h"
#include "ZAVDialog.h"
#include "ZAVFrmEditor.h"
#include "ZAVFrmWindow.h"
#include "ZAVIDataStructureToStream.h"
#include "ZAVListValZAVBaseUnknown_var.h"
#include "ZAVListValZAVUnicodeString.h"
#include "ZAVMetaClass.h"
#include "ZAVNavigBox.h"
#include "ZAVPLMExtendedNavigationUnlocker.h"
#include "ZAVPLMID.h"
#include "ZAVQODNavPLMServices.h"
#include "ZAVString.h"
#include "ZAVUNICmdServices.h"
#include "ZAVUNIModelQueryCB.h"
#include "ZAVUnicodeString.h"

// The same streamer, wound back to its start, serves as the reader: the handle given back refers
// to the object that was written. Nothing may be written through the first handle after this call.
// An empty handle comes back empty, and the checks test for that before they read.
ZAVIBBStreamer_var JORConformanceHost::ReadBack(const ZAVIBBStreamer_var& iWritten) {
  if (!!iWritten) iWritten->Rewind();
  return iWritten;
}

namespace {

// ---- Runner

// Byte buffers go to and come from the host through the global operator new and delete.
struct GlobalDelete {
  // Gives back raw bytes taken with the global operator new, as ReadText and Replay take them, or
  // handed over by StreamLog. The allocation function and this call must stay a pair; the default
  // deleter of unique_ptr would use a delete-expression, which goes with a new-expression instead.
  void operator()(char* iBytes) const noexcept { ::operator delete(iBytes); }
};
typedef std::unique_ptr<char, GlobalDelete> ByteBuffer;

// What one check found: failures, each once with the times it was found, or the condition the
// host could not make.
struct Outcome {
  // In the order first found: the text of the expectation, and how often it failed, from 1 up.
  std::vector<std::pair<std::string, int>> Failures;
  // Empty as long as Skip was not called. The runner looks at Failures first, so a reason given
  // here does not hide a failure found before it.
  std::string Skipped;
};

// A check states its expectations with Expect; Skip ends it when the host cannot make a
// condition happen.
class Checker {
 public:
  // Keeps references to both arguments, so the host and the outcome must outlive the checker. The
  // runner makes a new pair of outcome and checker for each check.
  Checker(JORConformanceHost& iHost, Outcome& iOutcome) : Host(iHost), _Outcome(iOutcome) {}
  // False when the expectation failed, so that a check can stop where going on makes no sense.
  bool Expect(bool iHolds, const std::string& iWhat) {
    // Takes the text whether or not the expectation holds, so the callers that build one from
    // numbers do so on success too. A text must therefore be buildable from values that are valid
    // either way.
    if (iHolds) return true;
    // A check that finds the same fault in several places (each replay of a loop) tells it once.
    for (auto& failure : _Outcome.Failures)
      if (failure.first == iWhat) return ++failure.second, false;
    // Texts are compared whole. If WriteInt fails for each of the five integers of the round trip,
    // the text "WriteInt" is kept once with the count 5; "GetChild(1) answered null" and
    // "GetChild(2) answered null" differ, and stay two failures with the count 1.
    _Outcome.Failures.emplace_back(iWhat, 1);
    return false;
  }
  // Notes the reason and nothing more: no exception leaves the check, so the caller has to return
  // by itself. The checks write "return c.Skip(...)", which a void function may do with a void
  // call.
  void Skip(const std::string& iWhy) { _Outcome.Skipped = iWhy; }

  JORConformanceHost& Host;

 private:
  Outcome& _Outcome;
};

// Run is a std::function so that the table can hold plain functions beside the lambdas that bind
// CheckReplay's second argument.
struct Check {
  const char* Name;
  std::function<void(Checker&)> Run;
};

std::string Hex(HRESULT iResult) {
  // The longest text is "0x" with eight digits and the NUL, 11 characters. The cast to unsigned
  // shows a failure code by its bits and not as a negative number: -1 gives 0xFFFFFFFF.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(iResult));
  return text;
}

// ---- A class of the kit's own, made as the plug-in makes its extensions

int gKitObjectsDestroyed = 0;
// The counters of the kit run for the whole process and are not set back between checks. A check
// takes the value at its start and compares the difference, so the order and the selection of
// checks do not matter.
int gKitCreatorCalls = 0;
// The object passed at the last creator call, kept without a reference. It may be gone by the time
// it is looked at, so it is compared with null and not used.
ZAVBaseUnknown* gKitCreatorExtended = nullptr;

const char kKitClass[] = "JORKitToStreamExtension";
// The type that the kit's extension extends. The meta-class names it and CheckDictionary asks for
// it; the two must agree, or the host finds no entry.
const char kKitLateType[] = "JORKitLateType";

// The smallest extension that can be created, asked for its interface, and counted when it goes.
// Its answers are fixed texts that a check can recognise; StreamDataStructure is not implemented
// because no check calls it.
class JORKitExtension : public ZAVIDataStructureToStream {
 public:
  static ZAVMetaClass* ClassMetaObject() {
    // Made at the first call and kept in a function-local static, so later calls do not reach
    // fct_RetrieveMetaObject. CheckMetaClasses has to call that function directly to see what it
    // answers for a name it already knows.
    static ZAVMetaClass* meta = fct_RetrieveMetaObject(
        kKitClass, ZAVTypeOfClass_DataExtension, ZAVIDataStructureToStream::MetaObject(),
        kKitLateType, "JORHostConformance", static_cast<int>(sizeof(JORKitExtension)));
    return meta;
  }
  // The new object comes with one reference, which the caller owns. ToCreateBOA takes this
  // function as the factory of the extension.
  static ZAVBaseUnknown* CreateInstance() { return new JORKitExtension(); }
  // The count is how the checks see that a last reference was really given up, and that the
  // destructor was reached through a base pointer.
  ~JORKitExtension() override { ++gKitObjectsDestroyed; }

  ZAVMetaClass* GetMetaObject() const override { return ClassMetaObject(); }
  const char* IsA() const override { return ClassMetaObject()->GetClassName(); }
  int IsAKindOf(const char* iClassName) const override {
    return ClassMetaObject()->IsAKindOf(iClassName);
  }
  // CheckDictionary compares this text to prove that a call through the answered interface arrived
  // in this class. The two literals must be changed together.
  HRESULT GetDataStructureType(ZAVString& oType) override {
    oType = "JORKit";
    return S_OK;
  }
  HRESULT StreamDataStructure(ZAVIBBStreamer_var&) override { return E_NOTIMPL; }
  HRESULT GetManagerName(ZAVString& oName) override {
    oName = "JORKit_Manager";
    return S_OK;
  }
};

// Counts the call and notes the extended object before ToCreateBOA does the work, so that a
// creator that was not called can be told from one whose answer got lost on the way back.
IUnknown* KitCreator(ZAVBaseUnknown* iExtended, ZAVBaseUnknown* iOuter) {
  ++gKitCreatorCalls;
  gKitCreatorExtended = iExtended;
  return ToCreateBOA(iExtended, iOuter, JORKitExtension::ClassMetaObject(),
                     IID_ZAVIDataStructureToStream, &JORKitExtension::CreateInstance);
}

// Entered once per process, as a plug-in's load does.
void EnterKitClass() {
  // The static is constructed at the first call and stays until the process ends; calling again
  // enters nothing more. Its first argument makes the meta-class if it does not exist yet. The
  // cast to void below keeps an unused-variable warning away.
  static ZAVFillDictionary entry(JORKitExtension::ClassMetaObject(),
                                 ZAVIDataStructureToStream::MetaObject(), &KitCreator, nullptr, 1);
  (void)entry;
}

// ---- Objects, meta-classes and the dictionary

void CheckObjects(Checker& c) {
  // The reference count on a correct host: 1 when made, 2 after AddRef, 3 and back to 2 around
  // each query that succeeds, unchanged by the one that fails, then 1 and 0 with the last two
  // Releases. Adding a step means keeping that balance, since the final expectations depend on it.
  const int destroyed = gKitObjectsDestroyed;
  ZAVBaseUnknown* object = JORKitExtension::CreateInstance();
  if (!c.Expect(object != nullptr, "ZAVBaseUnknown::operator new answered null")) return;
  c.Expect(object->AddRef() == 2, "AddRef on a new object does not answer 2");
  // An address that is neither null nor the object, so that a query that succeeds without setting
  // its answer is noticed.
  void* answer = reinterpret_cast<void*>(1);
  c.Expect(object->QueryInterface(CLSID_ZAVBaseUnknown, &answer) == S_OK && answer == object,
           "QueryInterface(CLSID_ZAVBaseUnknown) does not answer the object itself");
  // A query that answered the object also added a reference, given back here. Without an answer
  // there is nothing to give back, and a Release would spoil the count for the steps below.
  if (answer == object) object->Release();
  c.Expect(
      SUCCEEDED(object->QueryInterface(IID_ZAVIDataStructureToStream, &answer)) && answer == object,
      "QueryInterface does not answer the interface that the class's meta-class derives "
      "from");
  if (answer == object) object->Release();
  // Set to a non-null value again: a failed query has to write null itself, and an answer that was
  // null beforehand would prove nothing.
  answer = reinterpret_cast<void*>(1);
  c.Expect(object->QueryInterface(IID_ZAVIGraphNode, &answer) < 0 && answer == nullptr,
           "QueryInterface of an interface not offered does not fail with a null answer");
  c.Expect(object->IsAKindOf("ZAVBaseUnknown") && object->IsAKindOf("ZAVIDataStructureToStream") &&
               !object->IsAKindOf("ZAVGRNode"),
           "IsAKindOf does not follow the meta-class's bases");
  c.Expect(std::strcmp(object->IsA(), kKitClass) == 0, "IsA is not the class name");
  // NodeOf goes through GetImpl(1) to get from a graph-node handle to the tree node, so its answer
  // for a plain object matters to the tree checks as well.
  c.Expect(object->GetImpl(1) == object,
           "GetImpl(1) of an object with no other implementation "
           "is not the object itself");
  // The left side of && runs first, so the counter is read after this Release. The reference from
  // the creation is still held, and the counter must not have moved.
  c.Expect(object->Release() == 1 && gKitObjectsDestroyed == destroyed,
           "a Release that is not the last one destroyed the object");
  object->Release();
  // The object is gone here on a correct host. Only the counter is looked at, never the pointer.
  c.Expect(gKitObjectsDestroyed == destroyed + 1,
           "the last Release did not destroy the object through its virtual destructor");
}

void CheckMetaClasses(Checker& c) {
  ZAVMetaClass* meta = JORKitExtension::ClassMetaObject();
  if (!c.Expect(meta != nullptr, "fct_RetrieveMetaObject answered null")) return;
  // The same arguments as in ClassMetaObject. The answer must be the same pointer, because
  // meta-classes are compared by address here and not by name.
  c.Expect(fct_RetrieveMetaObject(kKitClass, ZAVTypeOfClass_DataExtension,
                                  ZAVIDataStructureToStream::MetaObject(), kKitLateType,
                                  "JORHostConformance",
                                  static_cast<int>(sizeof(JORKitExtension))) == meta,
           "fct_RetrieveMetaObject answers another meta-class for a class name it knows");
  c.Expect(std::strcmp(meta->GetClassName(), kKitClass) == 0, "GetClassName");
  c.Expect(meta->IsAKindOf(kKitClass) && meta->IsAKindOf("ZAVIDataStructureToStream") &&
               meta->IsAKindOf("ZAVBaseUnknown") && !meta->IsAKindOf("ZAVUNIEditor"),
           "ZAVMetaClass::IsAKindOf does not follow the bases");
  ZAVMetaClass* root = ZAVBaseUnknown::MetaObject();
  c.Expect(root && std::strcmp(root->GetClassName(), "ZAVBaseUnknown") == 0,
           "ZAVBaseUnknown::MetaObject() is not named ZAVBaseUnknown");
  // The callback of the replay checks derives from ZAVUNIModelQueryCB, whose own meta-class is
  // tested as well as the root's.
  ZAVMetaClass* callback = ZAVUNIModelQueryCB::MetaObject();
  c.Expect(callback && callback->IsAKindOf("ZAVBaseUnknown"),
           "ZAVUNIModelQueryCB's meta-class is not a kind of ZAVBaseUnknown");
}

void CheckDictionary(Checker& c) {
  // The entry must be in the dictionary before the host is asked, and the counters are read after
  // it, so that nothing done while entering is counted.
  EnterKitClass();
  const int calls = gKitCreatorCalls;
  const int destroyed = gKitObjectsDestroyed;
  ZAVBaseUnknown_var answer;
  // False means that the host cannot put the question at all, which is a skip. A host that asked
  // and got nothing goes on, and fails at the expectations below.
  if (!c.Host.QueryExtension(kKitLateType, IID_ZAVIDataStructureToStream, &answer))
    return c.Skip("the host cannot ask for an extension on an object of a late type");
  // Exactly one call since the snapshot: none means the entry was not found, two would mean an
  // extension made and dropped. Either way the answer says little, and the check stops.
  if (!c.Expect(gKitCreatorCalls == calls + 1,
                "the creator entered with ZAVFillDictionary was "
                "not called exactly once"))
    return;
  c.Expect(gKitCreatorExtended != nullptr, "the creator was called without the extended object");
  if (!c.Expect(!!answer, "the answer of the creator did not reach the asker")) return;
  ZAVVar<ZAVIDataStructureToStream> extension(answer);
  if (c.Expect(!!extension, "the answer does not offer the interface asked for")) {
    ZAVString type;
    c.Expect(extension->GetDataStructureType(type) == S_OK && type == "JORKit",
             "a call through the answered interface did not reach the extension");
  }
  // Both handles of this check must be emptied before the counter is read: either of them would
  // keep the extension alive, and the host would be blamed for the kit's own reference. Events run
  // in between, for a host that puts off part of its releasing.
  extension = ZAVVar<ZAVIDataStructureToStream>();
  answer = ZAVBaseUnknown_var();
  c.Host.RunEvents();
  c.Expect(gKitObjectsDestroyed == destroyed + 1,
           "the extension made by ToCreateBOA was not destroyed once its references were released");
  // The result of the call is not looked at: an empty handle and a call count still at calls + 1
  // already show that no creator was used for the unknown type.
  ZAVBaseUnknown_var none;
  c.Host.QueryExtension("JORKitUnknownLateType", IID_ZAVIDataStructureToStream, &none);
  c.Expect(!none && gKitCreatorCalls == calls + 1,
           "a late type that no entry names still called a creator or answered an object");
}

// ---- Strings and lists

void CheckUnicodeStrings(Checker& c) {
  ZAVUnicodeString empty;
  c.Expect(empty.IsEmpty() && empty.GetLengthInByte() == 0 && std::strcmp(empty, "") == 0,
           "a default string is not empty");
  c.Expect(ZAVUnicodeString(nullptr).IsEmpty(), "a string from null text is not empty");
  ZAVUnicodeString text("Frame");
  // The length is in bytes and leaves out the NUL: 5 for "Frame". The streamer's
  // GetNextStringLength counts the NUL, so the two lengths of one text differ by 1.
  c.Expect(std::strcmp(text.CastToCharPtr(), "Frame") == 0 && text.GetLengthInByte() == 5,
           "narrow text does not come back as it was given");
  text.Append(ZAVUnicodeString("Steel"));
  c.Expect(std::strcmp(static_cast<const char*>(text), "FrameSteel") == 0,
           "Append does not put the text at the end");
  text.Append(empty);
  c.Expect(text.GetLengthInByte() == 10, "appending an empty string changed the length");
  // Compare answers whether the strings are equal, not their order: non-zero for equal, 0 for
  // different. That is the reverse of strcmp, and CheckNotification relies on it too.
  c.Expect(text.Compare(ZAVUnicodeString("FrameSteel")) != 0,
           "Compare answers 0 for equal "
           "strings");
  // Three ways to differ from "FrameSteel": a shorter text that it begins with, a longer one that
  // begins with it, and one of the same length with another letter near the end. A comparison that
  // stops at the shorter length, or looks at lengths alone, is caught.
  c.Expect(text.Compare(ZAVUnicodeString("Frame")) == 0 &&
               text.Compare(ZAVUnicodeString("FrameSteels")) == 0 &&
               text.Compare(ZAVUnicodeString("FrameSteal")) == 0,
           "Compare answers non-zero for strings that differ");
  // The literal is split after \xA4 because a hexadecimal escape takes all the digits that follow,
  // and the d and e of "der" are such digits. The text mixes characters of one, two and three
  // bytes.
  const std::string utf8 =
      "R\xC3\xA4"
      "der \xE2\x80\x94 long enough to leave any in-place storage behind";
  text = utf8.c_str();
  c.Expect(text.GetLengthInByte() == static_cast<int>(utf8.size()) && utf8 == text.CastToCharPtr(),
           "assigning narrow UTF-8 text does not keep its bytes");
  // The text is long on purpose: if copies shared their storage, appending to one would show in
  // the other.
  ZAVUnicodeString copy(text);
  copy.Append(ZAVUnicodeString("!"));
  c.Expect(utf8 == text.CastToCharPtr(), "appending to a copy changed the original");
  text = "";
  c.Expect(text.IsEmpty(), "assigning \"\" does not empty the string");
}

void CheckNarrowStrings(Checker& c) {
  // A default ZAVString is null and still has "" as its text, so its text can be read without a
  // test for null first.
  ZAVString null;
  c.Expect(null.IsNull() && std::strcmp(null.CastToCharPtr(), "") == 0,
           "a default ZAVString is not null with \"\" as its text");
  ZAVString name("UNICollab");
  c.Expect(!name.IsNull() && name == "UNICollab" && !(name == "UNICollab2") && name != "unicollab",
           "ZAVString == text");
  name = "UNI_Editor_Manager";
  c.Expect(std::strcmp(name.CastToCharPtr(), "UNI_Editor_Manager") == 0,
           "assigning narrow text to a ZAVString");
  // The cast names the type of the null, so that the assignment from narrow text is chosen
  // whatever other assignments the class has.
  name = static_cast<const char*>(nullptr);
  c.Expect(name.IsNull(), "assigning null text does not make the ZAVString null");
}

void CheckHandleLists(Checker& c) {
  ZAVListValZAVBaseUnknown_var list;
  c.Expect(list.Size() == 0, "a new list is not empty");
  // Adopt takes over the reference the object was made with, so the handle and the lists are its
  // holders and no Release is written here.
  ZAVBaseUnknown_var first = ZAVBaseUnknown_var::Adopt(JORKitExtension::CreateInstance());
  list.Append(first);
  // An empty handle has to take a place of its own. The capture goes through the roots by number,
  // skips the empty ones, and notes by the same number which roots brought a log.
  list.Append(ZAVBaseUnknown_var());
  list.Append(first);
  if (!c.Expect(list.Size() == 3, "Size after three Appends")) return;
  c.Expect(list[1].Get() == first.Get() && !list[2] && list[3].Get() == first.Get(),
           "items are not counted from 1 in the order appended, an empty handle included");
  ZAVListValZAVBaseUnknown_var copy(list);
  // RemoveAll is called with 0 here and with 1 below. Both must leave a list of size 0 that takes
  // new items, and emptying the copy must leave the original at 3.
  copy.RemoveAll(0);
  c.Expect(copy.Size() == 0 && list.Size() == 3, "emptying a copy changed the original");
  copy.Append(first);
  c.Expect(copy.Size() == 1 && copy[1].Get() == first.Get(),
           "a list emptied with RemoveAll(0) "
           "cannot be filled again");
  list.RemoveAll(1);
  c.Expect(list.Size() == 0, "RemoveAll(1) does not empty the list");
  list.Append(first);
  c.Expect(list.Size() == 1, "a list emptied with RemoveAll(1) cannot be filled again");
}

void CheckStringLists(Checker& c) {
  ZAVListValZAVUnicodeString list;
  // Enough items to make a list grow many times. Item n holds the text of n - 1, since lists count
  // from 1 and the loop from 0: item 5000 is "4999", item 20000 is "19999".
  const int count = 20000;
  for (int i = 0; i < count; ++i) list.Append(ZAVUnicodeString(std::to_string(i).c_str()));
  if (!c.Expect(list.Size() == count, "Size after many Appends")) return;
  c.Expect(std::strcmp(list[1], "0") == 0 && std::strcmp(list[count], "19999") == 0 &&
               std::strcmp(list[5000], "4999") == 0,
           "items are not counted from 1 in the order appended");
  for (int mode : {0, 1}) {
    // A new copy for each mode, so that the second round starts from a full list as well, and the
    // original is tested for changes twice.
    ZAVListValZAVUnicodeString copy(list);
    copy.RemoveAll(mode);
    c.Expect(copy.Size() == 0 && list.Size() == count,
             "RemoveAll(" + std::to_string(mode) + ") of a copy");
    copy.Append(ZAVUnicodeString("again"));
    c.Expect(copy.Size() == 1 && std::strcmp(copy[1], "again") == 0,
             "a list emptied with RemoveAll(" + std::to_string(mode) + ") cannot be filled again");
  }
}

// ---- Streamer

// Reads the next text as every reader of the plug-in does; answers the last HRESULT.
HRESULT ReadText(ZAVIBBStreamer_var& iStreamer, std::string* oText) {
  // The length is asked for first, because ReadString is given a buffer and no size. The text is
  // set on success alone; after a failure oText keeps what it had.
  int32_t length = 0;
  HRESULT answer = iStreamer->GetNextStringLength(&length);
  if (FAILED(answer)) return answer;
  // The announced length includes the NUL, so an empty text announces 1. A length of 0 or less
  // cannot belong to a text, and is refused before it becomes a buffer size.
  if (length <= 0) return E_FAIL;
  ByteBuffer buffer(static_cast<char*>(::operator new(size_t(length))));
  answer = iStreamer->ReadString(buffer.get());
  // strnlen stops at the announced length, so a text that came without its NUL is not read past
  // the buffer.
  if (SUCCEEDED(answer)) oText->assign(buffer.get(), strnlen(buffer.get(), size_t(length)));
  return answer;
}

void CheckStreamerRoundTrip(Checker& c) {
  ZAVIBBStreamer_var writer = c.Host.NewStreamer();
  if (!writer) return c.Skip("the host cannot make a streamer");
  std::string binary;
  // Bytes 1 to 255; 0 is left out because WriteString takes a C string, which would end there. The
  // text has 255 bytes and must be announced as 256.
  for (int byte = 1; byte < 256; ++byte) binary += char(byte);
  const std::string texts[] = {"", "P", "ZAVSCENELOG 1 2\n0\tS\n1\tR2\n", binary,
                               std::string(200000, 'x')};
  // The lowest value is written as a subtraction because C++ has no negative literals: 2147483648
  // on its own is already past the range of a 32-bit int. -1 is there since the capture writes it
  // as its end marker.
  const int32_t ints[] = {0, -1, 1, 2147483647, -2147483647 - 1};
  // Five integers, then five texts, read back below in the same order. An answer of 0 or more
  // counts as written, as SUCCEEDED would take it.
  for (int32_t value : ints) c.Expect(writer->WriteInt(value) >= 0, "WriteInt");
  for (const std::string& text : texts)
    c.Expect(writer->WriteString(text.c_str()) >= 0, "WriteString");
  ZAVIBBStreamer_var reader = c.Host.ReadBack(writer);
  if (!c.Expect(!!reader, "the host gave no streamer to read back")) return;
  for (int32_t value : ints) {
    // 12345 is none of the values written, so a ReadInt that succeeds without setting its output
    // is noticed.
    int32_t read = 12345;
    c.Expect(reader->ReadInt(&read) >= 0 && read == value,
             "ReadInt does not give back " + std::to_string(value));
  }
  for (const std::string& text : texts) {
    int32_t length = 0;
    c.Expect(reader->GetNextStringLength(&length) >= 0 &&
                 length == static_cast<int32_t>(text.size() + 1),
             "GetNextStringLength of a text of " + std::to_string(text.size()) +
                 " bytes is not its byte count with the NUL");
    // Asked a second time before the text is read: the call has to look ahead without moving on.
    // ReadText then asks a third time, and must still find the text.
    int32_t again = 0;
    c.Expect(reader->GetNextStringLength(&again) >= 0 && again == length,
             "GetNextStringLength consumed the text");
    std::string read;
    c.Expect(ReadText(reader, &read) >= 0 && read == text,
             "ReadString into the announced length does not give back a text of " +
                 std::to_string(text.size()) + " bytes");
  }
}

void CheckStreamerFailures(Checker& c) {
  ZAVIBBStreamer_var writer = c.Host.NewStreamer();
  if (!writer) return c.Skip("the host cannot make a streamer");
  // One integer and one text, each first asked for as the wrong kind. A correct streamer fails,
  // gives 7, fails again, then gives "label": a failed read must leave the item where it is.
  writer->WriteInt(7);
  writer->WriteString("label");
  ZAVIBBStreamer_var reader = c.Host.ReadBack(writer);
  if (!c.Expect(!!reader, "the host gave no streamer to read back")) return;
  int32_t length = 99;
  c.Expect(FAILED(reader->GetNextStringLength(&length)),
           "GetNextStringLength does not fail when an integer is next");
  int32_t value = 0;
  c.Expect(reader->ReadInt(&value) >= 0 && value == 7,
           "a failed GetNextStringLength consumed the integer");
  // Any answer but S_OK will do, so a host may tell the end or the wrong kind with a success code
  // other than S_OK. GetNextStringLength is held to a real failure.
  c.Expect(reader->ReadInt(&value) != S_OK, "ReadInt does not fail when a text is next");
  std::string text;
  c.Expect(ReadText(reader, &text) >= 0 && text == "label", "a failed ReadInt consumed the text");
  // Past the end: the reader of the expansion section finds a stream's end only through this.
  for (int time = 1; time <= 2; ++time) {
    // The second round shows that the end is lasting: a failed read must not move the streamer to
    // a state where the next one succeeds. The word "again" keeps the failures of the two rounds
    // apart.
    const std::string which = time == 1 ? "" : " again";
    value = 42;
    c.Expect(reader->ReadInt(&value) != S_OK, "ReadInt past the end" + which + " answers S_OK");
    length = 42;
    c.Expect(FAILED(reader->GetNextStringLength(&length)),
             "GetNextStringLength past the end" + which + " does not fail");
  }
  // A stream that nothing was written to. If the host gives no reader for it, this last
  // expectation is passed over and the check keeps its result.
  ZAVIBBStreamer_var empty = c.Host.NewStreamer();
  ZAVIBBStreamer_var emptyReader = c.Host.ReadBack(empty);
  if (!!emptyReader)
    c.Expect(emptyReader->ReadInt(&value) != S_OK, "ReadInt of an empty stream answers S_OK");
}

// ---- PLM identifiers and the navigation guard

void CheckPLMIdentifiers(Checker& c) {
  uint8_t bytes[ZAVPLMID::ByteCount];
  // Bytes that differ from their neighbours and cross the byte's range: 240, 247, 254, then 261,
  // which the cast brings to 5. A marshalling that swaps bytes or mishandles high ones gives back
  // another identifier.
  for (int i = 0; i < ZAVPLMID::ByteCount; ++i) bytes[i] = uint8_t(0xF0 + i * 7);
  const ZAVPLMID id(bytes);
  ZAVString text;
  if (!c.Expect(ZAVQODNavPLMServices::PLMIDMarshalling(id, text) >= 0 && !text.IsNull(),
                "PLMIDMarshalling of an identifier"))
    return;
  ZAVPLMID back;
  c.Expect(ZAVQODNavPLMServices::PLMIDUnmarshalling(text, back) >= 0 && back == id,
           "PLMIDUnmarshalling does not give back the identifier marshalled");
  // Starts as a real identifier, so that a failed call that clears or partly fills its output is
  // seen.
  ZAVPLMID kept(bytes);
  c.Expect(FAILED(ZAVQODNavPLMServices::PLMIDUnmarshalling(ZAVString("not an identifier"), kept)) &&
               kept == id,
           "a malformed text does not fail, or changed the identifier");
  // The plug-in nests the guard (a service called during a capture); it must allow that.
  {
    // There is no expectation on the guards: the check passes this point if both can be made and
    // undone. The inner one is destroyed first, as locals go in reverse order.
    ZAVPLMExtendedNavigationUnlocker outer(ZAVPLMExtendedNavigationUnlockAll);
    ZAVPLMExtendedNavigationUnlocker inner(ZAVPLMExtendedNavigationUnlockAll);
  }
}

// ---- Frame and navigation tree

// The tree every tree check opens: a root with two text lines below a root, one collapsed node
// with children, a collapsed root.
std::vector<JORKitNode> KitTree() {
  // A node is its text lines, whether it is expanded, and its children. Children are copied into
  // their parent, so the tree is built from the leaves up; a change to a node after its parent was
  // made would not reach the tree.
  JORKitNode tube{{"Tube"}, false, {}};
  JORKitNode frame{{"Frame", "Steel"}, true, {tube}};
  // Collapsed with two children, for CheckExpand: after opening it, the children must number 2 and
  // the second must be Hub.
  JORKitNode wheel{
      {"Wheel"}, false, {JORKitNode{{"Rim"}, false, {}}, JORKitNode{{"Hub"}, false, {}}}};
  JORKitNode bike{{"Bike"}, true, {frame, wheel}};
  JORKitNode trailer{{"Trailer"}, false, {JORKitNode{{"Tub"}, false, {}}}};
  return {bike, trailer};
}

std::string Label(ZAVGraphNode* iNode) {
  // The lines are joined without a separator, as in the labels of the capture: "Frame" and "Steel"
  // give "FrameSteel". Lines count from 0, unlike the items of the lists. The node must not be
  // null.
  std::string label;
  for (int i = 0; i < iNode->nLine(); ++i) label += iNode->line(i).CastToCharPtr();
  return label;
}

// The tree node of an element, found as the plug-in finds it: the controller's associated
// element, else the element, cast to ZAVIGraphNode, GetImpl(1), a kind of ZAVGRNode.
ZAVGRNode* NodeOf(ZAVNavigController* iController, const ZAVBaseUnknown_var& iElement) {
  ZAVBaseUnknown_var element = iElement;
  // The list belongs to the caller, hence the unique_ptr. Without a controller, or with no list or
  // an empty one, the element itself is used.
  std::unique_ptr<ZAVListValZAVBaseUnknown_var> associated(
      iController ? iController->GetAssociatedElements(iElement) : nullptr);
  if (associated && associated->Size() >= 1) element = (*associated)[1];
  ZAVIGraphNode_var graph(element);
  if (!graph) return nullptr;
  // The kind is tested before the static_cast, which tests nothing itself. The pointer given back
  // carries no reference: it can be used as long as the tree keeps the node.
  ZAVBaseUnknown* impl = graph->GetImpl(1);
  if (!impl || !impl->IsAKindOf("ZAVGRNode")) return nullptr;
  return static_cast<ZAVGRNode*>(impl);
}

// Pointers borrowed from the host, with nothing to release. They belong to the window opened last,
// so a check fills its own and does not keep it.
struct OpenWindow {
  ZAVFrmNavigGraphicWindow* Window = nullptr;
  ZAVNavigBox* Box = nullptr;
  ZAVNavigController* Controller = nullptr;
  // A root that leads to no node is left out, so places can shift and the list can be shorter than
  // the box's. The checks test for a size of 2 before they take a root by number.
  std::vector<ZAVGRNode*> Roots;
};

// The current window of the current layout and its tree's roots.
bool FindCurrentTree(Checker& c, OpenWindow* oOpen) {
  // Goes from the layout to the window, the box and the roots, and answers false where the next
  // step would need a null pointer. The failure is already noted then, so callers just return.
  ZAVFrmLayout* layout = ZAVFrmLayout::GetCurrentLayout();
  if (!c.Expect(layout != nullptr, "no current layout")) return false;
  ZAVFrmWindow* window = layout->GetCurrentWindow();
  if (!c.Expect(window != nullptr, "the layout has no current window")) return false;
  if (!c.Expect(window->IsAKindOf(ZAVFrmNavigGraphicWindow::ClassName()),
                "the current window is not a kind of ZAVFrmNavigGraphicWindow::ClassName()"))
    return false;
  oOpen->Window = static_cast<ZAVFrmNavigGraphicWindow*>(window);
  oOpen->Box = oOpen->Window->GetNavigBox();
  if (!c.Expect(oOpen->Box != nullptr, "the window has no navigation box")) return false;
  // A missing controller is a failure but does not end the search: NodeOf accepts null and falls
  // back to the element, so the roots can still be tested.
  oOpen->Controller = oOpen->Box->GetController();
  c.Expect(oOpen->Controller != nullptr, "the navigation box has no controller");
  std::unique_ptr<ZAVListValZAVBaseUnknown_var> roots(oOpen->Box->GetAllRoots());
  if (!c.Expect(roots != nullptr, "GetAllRoots answered null")) return false;
  for (int i = 1; i <= roots->Size(); ++i) {
    ZAVGRNode* node = NodeOf(oOpen->Controller, (*roots)[i]);
    c.Expect(node != nullptr, "root element " + std::to_string(i) + " leads to no ZAVGRNode");
    if (node) oOpen->Roots.push_back(node);
  }
  return true;
}

ZAVGRNode* ChildNode(Checker& c, ZAVNavigController* iController, ZAVGRNode* iParent, int iIndex) {
  // iIndex counts from 1. The entry and its object each come with a reference that Adopt takes
  // over and the handles give back on return. Null means that the reason has already been noted.
  ZAVVar<ZAVGRChildEntry> entry = ZAVVar<ZAVGRChildEntry>::Adopt(iParent->GetChild(iIndex));
  if (!c.Expect(!!entry, "GetChild(" + std::to_string(iIndex) + ") answered null")) return nullptr;
  ZAVBaseUnknown_var object = ZAVBaseUnknown_var::Adopt(entry->GetNodeObject());
  if (!c.Expect(!!object, "a child entry's GetNodeObject answered null")) return nullptr;
  ZAVGRNode* node = NodeOf(iController, object);
  c.Expect(node != nullptr, "a child's node object leads to no ZAVGRNode");
  return node;
}

void CheckCurrentEditor(Checker& c) {
  if (!c.Host.OpenTree(KitTree())) return c.Skip("the host cannot open a window with a tree");
  ZAVFrmEditor* editor = ZAVFrmEditor::GetCurrentEditor();
  if (!c.Expect(editor && editor->IsAKindOf("ZAVUNIEditor"),
                "the current editor is not a kind of ZAVUNIEditor"))
    return;
  ZAVListValZAVBaseUnknown_var roots;
  c.Expect(static_cast<ZAVUNIEditor*>(editor)->GetRootsByIID(roots, CLSID_ZAVBaseUnknown) >= 0,
           "GetRootsByIID fails");
  c.Expect(roots.Size() == 2 && !!roots[1] && !!roots[2],
           "GetRootsByIID does not list the two "
           "roots");
  OpenWindow open;
  if (!FindCurrentTree(c, &open)) return;
  // The capture takes the logs from the current editor and the tree from the current window, and
  // matches their roots by place. With two different editors the two lists would not speak of the
  // same roots.
  c.Expect(open.Window->GetEditor() == editor,
           "the current window's editor is not the current "
           "editor");
}

void CheckTreeNodes(Checker& c) {
  if (!c.Host.OpenTree(KitTree())) return c.Skip("the host cannot open a window with a tree");
  OpenWindow open;
  if (!FindCurrentTree(c, &open)) return;
  // Needed before Roots is indexed: the list leaves out roots without a node.
  if (!c.Expect(open.Roots.size() == 2, "the tree does not have the two roots opened")) return;
  ZAVGRNode* bike = open.Roots[0];
  ZAVGRNode* trailer = open.Roots[1];
  if (!c.Expect(bike->GetGraphNode() && trailer->GetGraphNode(), "GetGraphNode of a root is null"))
    return;
  c.Expect(Label(bike->GetGraphNode()) == "Bike" && Label(trailer->GetGraphNode()) == "Trailer",
           "the roots' lines are not Bike and Trailer, in that order");
  // A walk up the first parents ends at null. If a root answered something else, the label count
  // of its path record would be wrong.
  c.Expect(bike->GetGraphNode()->firstParent() == nullptr, "a root's firstParent is not null");
  c.Expect(bike->IsExpanded() && !trailer->IsExpanded(), "IsExpanded of the roots");
  if (!c.Expect(bike->GetChildCount() == 2, "GetChildCount of Bike is not 2")) return;
  ZAVGRNode* frame = ChildNode(c, open.Controller, bike, 1);
  if (!frame || !c.Expect(frame->GetGraphNode() != nullptr, "GetGraphNode of a child is null"))
    return;
  ZAVGraphNode* graph = frame->GetGraphNode();
  c.Expect(graph->nLine() == 2 && std::strcmp(graph->line(0), "Frame") == 0 &&
               std::strcmp(graph->line(1), "Steel") == 0,
           "a node of two lines does not answer them from line 0");
  // Compared by address, as the record chain does it: a parent is found on the chain by its
  // pointer, so an equal copy of the graph node would not be recognised.
  c.Expect(graph->firstParent() == bike->GetGraphNode(),
           "a child's firstParent is not its parent's graph node");
  c.Expect(frame->IsExpanded() != 0, "an expanded child answers IsExpanded 0");
  ZAVGRNode* wheel = ChildNode(c, open.Controller, bike, 2);
  if (wheel) c.Expect(Label(wheel->GetGraphNode()) == "Wheel", "the second child is not Wheel");
}

void CheckExpand(Checker& c) {
  if (!c.Host.OpenTree(KitTree())) return c.Skip("the host cannot open a window with a tree");
  OpenWindow open;
  if (!FindCurrentTree(c, &open) || !c.Expect(open.Roots.size() == 2, "two roots")) return;
  ZAVGRNode* wheel = ChildNode(c, open.Controller, open.Roots[0], 2);
  if (!wheel) return;
  // Tested before Expand, since the test after it would prove nothing for a node that was open
  // from the start.
  c.Expect(!wheel->IsExpanded(), "a collapsed node answers IsExpanded non-zero");
  // The way the plug-in reaches the expand interface: the root interface, then the element.
  void* root = nullptr;
  if (!c.Expect(SUCCEEDED(wheel->QueryInterface(CLSID_ZAVBaseUnknown, &root)) && root,
                "QueryInterface(CLSID_ZAVBaseUnknown) on a ZAVGRNode"))
    return;
  // QueryInterface added a reference, and Adopt takes it over without adding another. The same
  // holds for the element below.
  ZAVBaseUnknown_var object = ZAVBaseUnknown_var::Adopt(static_cast<ZAVBaseUnknown*>(root));
  void* element = nullptr;
  if (!c.Expect(SUCCEEDED(object->QueryInterface(IID_ZAVINavigElement, &element)) && element,
                "the node offers no ZAVINavigElement"))
    return;
  ZAVVar<ZAVINavigElement> navig =
      ZAVVar<ZAVINavigElement>::Adopt(static_cast<ZAVINavigElement*>(element));
  navig->Expand();
  // No events run between Expand and these tests: the state and the children must be there when
  // the call returns, because a caller that goes down the tree opens a node and looks for its
  // children at once.
  c.Expect(wheel->IsExpanded() != 0, "IsExpanded is 0 right after Expand");
  if (!c.Expect(wheel->GetChildCount() == 2,
                "the children of a node just expanded cannot be "
                "counted at once"))
    return;
  ZAVGRNode* hub = ChildNode(c, open.Controller, wheel, 2);
  if (hub) c.Expect(Label(hub->GetGraphNode()) == "Hub", "the second child of Wheel is not Hub");
  // Expanding twice must be harmless: the node stays open with 2 children, neither closed again
  // nor filled a second time.
  navig->Expand();
  c.Expect(wheel->IsExpanded() && wheel->GetChildCount() == 2,
           "expanding an expanded node changed it");
}

// ---- Scene-query service

int gCallbacksEnded = 0;
// Counted apart from the ends, so that a replay that ended but whose callback is still referenced
// can be told from one that did not end.
int gCallbacksDestroyed = 0;

// A replay callback made as the plug-in makes its own: the base's EndOperation first, then the
// progress display stopped and the creation reference given up.
class JORKitReplayCB : public ZAVUNIModelQueryCB {
 public:
  explicit JORKitReplayCB(ZAVFrmEditor* iEditor) : ZAVUNIModelQueryCB(iEditor) {}
  ~JORKitReplayCB() override { ++gCallbacksDestroyed; }
  using ZAVUNIModelQueryCB::EndOperation;
  HRESULT EndOperation(HRESULT iResult, ZAVListValZAVBaseUnknown_var iObjects,
                       ZAVIAdpErrorMonitor* iMonitor) override {
    // Counted first, before anything that could give up the object. Replay and the checks compare
    // this number to see when, and how often, a replay ended.
    ++gCallbacksEnded;
    ZAVUNIModelQueryCB::EndOperation(iResult, iObjects, iMonitor);
    StopExpandProgressUI();
    // May be the last reference, and then destroys this object. Nothing after it may touch a
    // member, so the answer is a constant.
    Release();
    return S_OK;
  }
};

// The logs of the kit tree's roots, captured as the plug-in captures them.
bool CaptureLogs(Checker& c, std::vector<std::string>* oLogs) {
  ZAVFrmEditor* editor = ZAVFrmEditor::GetCurrentEditor();
  if (!c.Expect(editor && editor->IsAKindOf("ZAVUNIEditor"), "no current universal editor"))
    return false;
  ZAVListValZAVBaseUnknown_var roots;
  static_cast<ZAVUNIEditor*>(editor)->GetRootsByIID(roots, CLSID_ZAVBaseUnknown);
  ZAVVar<JORUniSceneQueryServices> service =
      ZAVVar<JORUniSceneQueryServices>::Adopt(JORUniSceneQueryServices::Factory());
  if (!c.Expect(!!service, "JORUniSceneQueryServices::Factory() answered null")) return false;
  for (int i = 1; i <= roots.Size(); ++i) {
    // The object is queried anew for CLSID_ZAVBaseUnknown, as the capture does, and that answer is
    // what StreamLog gets, not the list's own handle.
    ZAVBaseUnknown_var root = ZAVBaseUnknown_var::Query(roots[i].Get());
    if (!c.Expect(!!root, "root " + std::to_string(i) + " does not answer CLSID_ZAVBaseUnknown"))
      continue;
    char* text = nullptr;
    uint32_t length = 0;
    const HRESULT answer = service->StreamLog(root.Get(), text, length);
    // After a success the text is the caller's to free; after a failure the pointer is not taken.
    // The log is copied into a string before the buffer goes at the end of the round.
    ByteBuffer owned(SUCCEEDED(answer) ? text : nullptr);
    if (c.Expect(answer == S_OK && text && length != 0, "StreamLog of root " + std::to_string(i) +
                                                            " answered " + Hex(answer) +
                                                            (text ? "" : " and no text")))
      oLogs->push_back(text);
  }
  // oLogs must come in empty: the answer is its size compared with 2, one log for each root of the
  // kit tree.
  return oLogs->size() == 2;
}

// A new default window to replay into, as the plug-in opens it; null when there is none.
ZAVFrmWindow* DefaultWindow(Checker& c) {
  // Null beforehand, so that the pointer alone tells whether a window was made; the answer of
  // CreateDefaultWindow is not used.
  ZAVFrmWindow* window = nullptr;
  ZAVUNICmdServices::CreateDefaultWindow(window, nullptr);
  if (!c.Expect(window != nullptr, "CreateDefaultWindow set no window")) return nullptr;
  if (!c.Expect(window->GetEditor() != nullptr, "the default window has no editor")) return nullptr;
  return window;
}

// Replays iLog with a kit callback into iWindow's editor; answers how many replays ended during
// UnstreamLog, or -1 when there was nothing to replay with.
int Replay(Checker& c, const std::string& iLog, ZAVFrmWindow* iWindow) {
  ZAVVar<JORUniSceneQueryServices> service =
      ZAVVar<JORUniSceneQueryServices>::Adopt(JORUniSceneQueryServices::Factory());
  if (!c.Expect(!!service, "JORUniSceneQueryServices::Factory() answered null")) return -1;
  JORKitReplayCB* callback = new JORKitReplayCB(iWindow->GetEditor());
  if (!c.Expect(callback != nullptr, "ZAVBaseUnknown::operator new answered null")) return -1;
  // One callback serves one replay. CheckReplay makes a callback for each log, and so expects two
  // ends for two logs.
  int count = 1;
  callback->SetMultipleOperation(count);
  // The display started here is stopped in EndOperation, so it must be started before the log is
  // handed over: the replay may already end inside UnstreamLog.
  callback->StartExpandProgressUI(service.Get());
  // The creation reference goes to the service with the callback; the buffer as the plug-in
  // hands it over, from the global operator new.
  ByteBuffer log(static_cast<char*>(::operator new(iLog.size() + 1)));
  // The NUL is copied along and counted in the length passed below, so a log of 10 bytes is handed
  // over as 11.
  std::memcpy(log.get(), iLog.c_str(), iLog.size() + 1);
  char* text = log.get();
  // Read right before the call, so that the difference at the end covers UnstreamLog alone and not
  // a replay that ended earlier. The callback must not be used after the call, as it may have
  // released itself.
  const int ended = gCallbacksEnded;
  service->UnstreamLog(nullptr, text, static_cast<uint32_t>(iLog.size() + 1), callback, nullptr);
  // A service that kept the buffer set the pointer to null; whatever it holds now is ours.
  if (text != log.get()) {
    (void)log.release();
    // The service kept the first buffer, so it was let go without being freed, and what the
    // pointer holds now is owned instead; null owns nothing. With the pointer unchanged this part
    // is skipped, and the first buffer is freed on return.
    log.reset(text);
  }
  return gCallbacksEnded - ended;
}

// The labels of the roots of a window's tree.
std::vector<std::string> RootLabels(ZAVFrmWindow* iWindow) {
  // States no expectation of its own: a missing window, box or list gives an empty answer, which
  // CheckReplay then reports as " none".
  std::vector<std::string> labels;
  if (!iWindow || !iWindow->IsAKindOf(ZAVFrmNavigGraphicWindow::ClassName())) return labels;
  ZAVNavigBox* box = static_cast<ZAVFrmNavigGraphicWindow*>(iWindow)->GetNavigBox();
  if (!box) return labels;
  std::unique_ptr<ZAVListValZAVBaseUnknown_var> roots(box->GetAllRoots());
  for (int i = 1; roots && i <= roots->Size(); ++i) {
    ZAVGRNode* node = NodeOf(box->GetController(), (*roots)[i]);
    if (node && node->GetGraphNode()) labels.push_back(Label(node->GetGraphNode()));
  }
  return labels;
}

void CheckCapture(Checker& c) {
  if (!c.Host.OpenTree(KitTree())) return c.Skip("the host cannot open a window with a tree");
  std::vector<std::string> logs;
  CaptureLogs(c, &logs);
}

// Replays both logs with the completion chosen; every replay ends exactly once, the callbacks
// are all released, and the new window shows the replayed roots.
void CheckReplay(Checker& c, bool iLater) {
  if (!c.Host.SetReplayCompletion(iLater))
    return c.Skip(std::string("the host cannot choose to end replays ") +
                  (iLater ? "after UnstreamLog" : "inside UnstreamLog"));
  if (!c.Host.OpenTree(KitTree())) return c.Skip("the host cannot open a window with a tree");
  std::vector<std::string> logs;
  if (!CaptureLogs(c, &logs)) return;
  // Taken after the capture and before the first replay, so the differences below belong to the
  // two replays of this check.
  const int ended = gCallbacksEnded;
  const int destroyed = gCallbacksDestroyed;
  ZAVFrmWindow* window = DefaultWindow(c);
  if (!window) return;
  // Both logs go into the same window one after the other, without running events in between: with
  // later completion the second replay begins while the first is still open.
  for (const std::string& log : logs) {
    const int during = Replay(c, log, window);
    if (during < 0) return;
    if (iLater)
      c.Expect(during == 0, "a replay chosen to end later ended inside UnstreamLog");
    else
      c.Expect(during == 1, "a replay chosen to end at once ended " + std::to_string(during) +
                                " times inside UnstreamLog");
  }
  // Gives replays chosen to end later their chance to do so; the totals are read only after it.
  // For both settings the sums are the same, 2 ends and 2 callbacks destroyed.
  c.Host.RunEvents();
  c.Expect(gCallbacksEnded - ended == 2,
           "two replays ended with " + std::to_string(gCallbacksEnded - ended) + " EndOperation");
  c.Expect(gCallbacksDestroyed - destroyed == 2, "a replay callback was never released");
  const std::vector<std::string> labels = RootLabels(window);
  std::ostringstream shown;
  for (const std::string& label : labels) shown << " '" << label << "'";
  if (labels.empty()) shown << " none";
  // The order counts as well as the labels: the roots must stand in the order in which their logs
  // were replayed.
  c.Expect(labels == std::vector<std::string>{"Bike", "Trailer"},
           "the default window does not show the roots Bike and Trailer after the replays, but" +
               shown.str());
}

void CheckBrokenLog(Checker& c) {
  if (!c.Host.OpenTree(KitTree())) return c.Skip("the host cannot open a window with a tree");
  const int ended = gCallbacksEnded;
  const int destroyed = gCallbacksDestroyed;
  ZAVFrmWindow* window = DefaultWindow(c);
  // Replay's answer is looked at only for -1, so a refused log may end at once or later. The count
  // after the events is what matters.
  if (!window || Replay(c, std::string("\x01 not a log of this host \x7F"), window) < 0) return;
  c.Host.RunEvents();
  // Even a refused log must end once, because the callback gives up its creation reference in
  // EndOperation: with no end it would stay for good, and with two it would be released twice.
  c.Expect(gCallbacksEnded - ended == 1, "a log that cannot be replayed ended with " +
                                             std::to_string(gCallbacksEnded - ended) +
                                             " EndOperation, not exactly one");
  c.Expect(gCallbacksDestroyed - destroyed == 1, "the replay callback was never released");
}

// ---- Dialogs and catalogs

void CheckNotification(Checker& c) {
  const ZAVUnicodeString fallback("kit default");
  const ZAVUnicodeString unknown = ZAVMsgCatalog::BuildMessage(
      ZAVString("JORKitNoSuchCatalog"), ZAVString("No.Key"), nullptr, 0, fallback, nullptr);
  // Non-zero stands for equal, as CheckUnicodeStrings has it: the default given must come back
  // when the catalog is not known.
  c.Expect(unknown.Compare(fallback) != 0,
           "BuildMessage of an unknown catalog does not answer "
           "the default");
  ZAVVar<ZAVDlgNotify> notify = ZAVVar<ZAVDlgNotify>::Adopt(
      new ZAVDlgNotify(ZAVFrmLayout::applicationWindow, ZAVString("JORKitNotification"), 0x10));
  if (!c.Expect(!!notify, "ZAVBaseUnknown::operator new answered null")) return;
  std::string title = "(none)", text = "(none)";
  // This first call only finds out whether the host can tell; what it answers about earlier
  // notifications is not used.
  if (!c.Host.LastNotification(&title, &text)) {
    // Shown only where the host can tell what it showed: elsewhere it would wait for a user.
    notify = ZAVVar<ZAVDlgNotify>();
    return c.Skip("the host cannot tell which notification it showed");
  }
  // The text comes first and the title second, the reverse of the order in which LastNotification
  // gives them.
  notify->DisplayBlocked(ZAVUnicodeString("Kit text"), ZAVUnicodeString("Kit title"));
  // Detach makes the handle give up the dialog without releasing it, since the delayed destruction
  // takes charge of it from here. A plain handle would release it a second time.
  notify.Detach()->RequestDelayedDestruction();
  c.Host.RunEvents();
  c.Expect(c.Host.LastNotification(&title, &text) && title == "Kit title" && text == "Kit text",
           "the notification shown is '" + title + "': '" + text + "'");
}

// The order here is the order of --list and of a run. A new check needs a row here to be run; the
// names are also what the command line's filters search.
const Check kChecks[] = {
    {"objects.reference-counts", CheckObjects},
    {"objects.meta-classes", CheckMetaClasses},
    {"dictionary.extension-creation", CheckDictionary},
    {"strings.unicode", CheckUnicodeStrings},
    {"strings.narrow", CheckNarrowStrings},
    {"lists.handles", CheckHandleLists},
    {"lists.strings", CheckStringLists},
    {"streamer.round-trip", CheckStreamerRoundTrip},
    {"streamer.failures", CheckStreamerFailures},
    {"plm.identifiers", CheckPLMIdentifiers},
    {"frame.current-editor", CheckCurrentEditor},
    {"tree.nodes", CheckTreeNodes},
    {"tree.expand", CheckExpand},
    {"scene-query.capture", CheckCapture},
    {"scene-query.replay-now", [](Checker& c) { CheckReplay(c, false); }},
    {"scene-query.replay-later", [](Checker& c) { CheckReplay(c, true); }},
    {"scene-query.broken-log", CheckBrokenLog},
    {"dialogs.notification", CheckNotification},
};

}  // namespace

int JORRunHostConformance(JORConformanceHost& iHost, int iArgc, char** iArgv) {
  const char* program = iArgc > 0 ? iArgv[0] : "zav-host-conformance";
  // Cut to what follows the last slash, "/usr/bin/kit" to "kit", before the lambda below copies
  // the pointer; after it, the usage text would still show the full path.
  if (const char* slash = std::strrchr(program, '/')) program = slash + 1;
  const auto usage = [program](FILE* iTo) {
    std::fprintf(
        iTo,
        "usage: %s [--list] [NAME-PART...]\n"
        "Runs the checks of the host conformance kit on this host: every check, or those\n"
        "whose name contains one of the NAME-PARTs. Prints a line a check (PASS, FAIL and\n"
        "what failed, SKIP and what the host could not make happen), then the totals.\n"
        "Exit status: 0 none failed, 1 a check failed, 2 a usage error or no check\n"
        "selected.\n"
        "  --list     name the checks\n"
        "  --help     show this text\n"
        "  --version  show the kit's version\n",
        program);
  };
  std::vector<std::string> filters;
  // Arguments are acted on from left to right, and --list, --help and --version end the run at
  // once: an unknown option after one of them is not reported, one before it gives exit status 2.
  for (int i = 1; i < iArgc; ++i) {
    const std::string argument = iArgv[i];
    if (argument == "--list") {
      for (const Check& check : kChecks) std::printf("%s\n", check.Name);
      return 0;
    }
    if (argument == "--help" || argument == "-h") {
      usage(stdout);
      return 0;
    }
    if (argument == "--version") {
      std::printf("%s (JORUniversalCollaboration host conformance kit) %s\n", program,
                  JOR_KIT_VERSION);
      return 0;
    }
    if (!argument.empty() && argument[0] == '-') {
      std::fprintf(stderr, "%s: unknown option %s\n", program, argument.c_str());
      usage(stderr);
      return 2;
    }
    // An empty argument ends up here too, and selects each check, because an empty text is found
    // in any name.
    filters.push_back(argument);
  }
  std::vector<const Check*> selected;
  // The loop goes over the checks and not the filters, so the order of the table is kept and a
  // check that two filters match is run once. "tree." selects tree.nodes and tree.expand.
  for (const Check& check : kChecks) {
    bool wanted = filters.empty();
    for (const std::string& filter : filters)
      wanted = wanted || std::string(check.Name).find(filter) != std::string::npos;
    if (wanted) selected.push_back(&check);
  }
  // The table is not empty, so this happens only with filters that match nothing. It is an error
  // and not a run of zero checks, which would exit with 0 and look like a success.
  if (selected.empty()) {
    std::string named;
    for (const std::string& filter : filters) named += (named.empty() ? "" : ", ") + filter;
    std::fprintf(stderr, "%s: no check's name contains %s (--list names them)\n", program,
                 named.c_str());
    return 2;
  }
  std::printf("host conformance kit, host: %s\n", iHost.Name().c_str());
  int passed = 0, failed = 0, skipped = 0;
  for (const Check* check : selected) {
    // New for each check, so failures and skips do not carry over. The checker refers to it and
    // must not outlive this round.
    Outcome outcome;
    Checker checker(iHost, outcome);
    // BeginCheck and EndCheck enclose each run, also one that skips or stops early, since a check
    // leaves by a plain return. The result is printed after EndCheck.
    iHost.BeginCheck();
    check->Run(checker);
    iHost.EndCheck();
    // Failures come before a skip: a check that failed an expectation and then skipped is counted
    // once, as failed, and its reason for skipping is not printed.
    if (!outcome.Failures.empty()) {
      ++failed;
      std::printf("FAIL %s\n", check->Name);
      for (const auto& failure : outcome.Failures) {
        if (failure.second == 1)
          std::printf("     %s\n", failure.first.c_str());
        else
          std::printf("     %s (%d times)\n", failure.first.c_str(), failure.second);
      }
    } else if (!outcome.Skipped.empty()) {
      ++skipped;
      std::printf("SKIP %s: %s\n", check->Name, outcome.Skipped.c_str());
    } else {
      // Neither a failure nor a skip. A check that returned early without noting anything is
      // counted here, so an early return must come after an Expect or a Skip that told why.
      ++passed;
      std::printf("PASS %s\n", check->Name);
    }
  }
  std::printf("%d passed, %d failed, %d skipped\n", passed, failed, skipped);
  // Skips do not change the status: a run in which each check was skipped exits with 0, and only
  // the totals show it.
  return failed == 0 ? 0 : 1;
}
