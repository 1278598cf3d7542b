// SPDX-License-Identifier: Apache-2.0
// The stand-in's dialogs (recorded, shown through the host program's sink) and message catalogs
// read from resources/<Catalog>.catalog.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "ZAVDialog.h"
#include "ZAVStandInWorldInternal.h"

#ifndef ZAV_DEFAULT_RESOURCE_DIR
#define ZAV_DEFAULT_RESOURCE_DIR "resources"
#endif
#ifndef ZAV_INSTALLED_RESOURCE_DIR
#define ZAV_INSTALLED_RESOURCE_DIR "../share/JORUniversalCollaboration/resources"
#endif
#ifndef ZAV_BUILD_RESOURCE_DIR
#define ZAV_BUILD_RESOURCE_DIR ZAV_INSTALLED_RESOURCE_DIR
#endif

using namespace ZAVStandIn::World;

ZAVDialog::ZAVDialog(ZAVDialog* iParent, const ZAVString& iName) : _Parent(iParent), _Name(iName) {}

ZAVDialog::~ZAVDialog() = default;

// The release waits for a later Pump, so the caller can go on using the dialog until it returns.
// The event keeps only the bare pointer and gives up one reference, so the dialog must still own
// that reference when the event runs.
void ZAVDialog::RequestDelayedDestruction() {
  ZAVStandIn::Post([this] { Release(); });
}

ZAVDialog* ZAVDialog::GetDialogParent() const {
  return _Parent;
}

const ZAVString& ZAVDialog::GetName() const {
  return _Name;
}

ZAVDlgWindow::ZAVDlgWindow(ZAVDialog* iParent, const ZAVString& iName)
    : ZAVDialog(iParent, iName) {}

ZAVDlgWindow::~ZAVDlgWindow() = default;

ZAVDlgNotify::ZAVDlgNotify(ZAVDialog* iParent, const ZAVString& iName, ZAVDlgStyle iStyle)
    : ZAVDialog(iParent, iName), _Style(iStyle) {}

ZAVDlgNotify::~ZAVDlgNotify() = default;

// The record is stored before the sink is called, so a sink that reads the list finds this message
// in it. The sink gets the local copy, which stays valid even if it shows another dialog and the
// list grows. Nothing here waits for a user.
int ZAVDlgNotify::DisplayBlocked(const ZAVUnicodeString& iMessage, const ZAVUnicodeString& iTitle) {
  State& state = S();
  ZAVStandIn::Notification shown;
  shown.Name = GetName().CastToCharPtr();
  shown.Style = _Style;
  shown.Title = iTitle.CastToCharPtr();
  shown.Text = iMessage.CastToCharPtr();
  state.Notifications.push_back(shown);
  if (state.OnNotification) state.OnNotification(shown);
  return 1;
}

ZAVDlgStyle ZAVDlgNotify::GetStyle() const {
  return _Style;
}

namespace ZAVStandIn {
namespace {

// Accepts ASCII letters, digits and underscores, with no digit in first place: "Cat_1" passes,
// "1Cat", "a.b" and "a/b" do not. BuildMessage relies on this to keep separators and dots out of
// the file name.
bool IsPlainIdentifier(const char* iName) {
  if (!iName || !*iName) return false;
  for (const char* c = iName; *c; ++c) {
    bool letter = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || *c == '_';
    bool digit = *c >= '0' && *c <= '9';
    if (!letter && !(digit && c != iName)) return false;
  }
  return true;
}

// Parses one `Key = "text";` line; false for anything else (comments, blanks, bad lines).
bool ParseCatalogLine(const std::string& iLine, std::string& oKey, std::string& oText) {
  // For Greeting = "Say \"hi\"."; the key is Greeting, trimmed of blanks, and the text is Say
  // "hi". with the inner quotes kept. The outputs may be changed even when the answer is false, so
  // callers must use them only after true.
  size_t pos = iLine.find_first_not_of(" \t");
  if (pos == std::string::npos || iLine.compare(pos, 2, "//") == 0 || iLine[pos] == '#')
    return false;
  size_t equals = iLine.find('=', pos);
  if (equals == std::string::npos) return false;
  size_t keyEnd = iLine.find_last_not_of(" \t", equals - 1);
  if (keyEnd == std::string::npos || keyEnd < pos) return false;
  oKey = iLine.substr(pos, keyEnd + 1 - pos);
  size_t quote = iLine.find('"', equals);
  if (quote == std::string::npos) return false;
  oText.clear();
  for (size_t i = quote + 1; i < iLine.size(); ++i) {
    char c = iLine[i];
    // The first unescaped quote ends the text, and the line counts only if a semicolon follows
    // somewhere after it. A line that runs out before its closing quote is refused below.
    if (c == '"') return iLine.find(';', i) != std::string::npos;
    if (c == '\\' && i + 1 < iLine.size()) {
      char e = iLine[++i];
      // A character other than n or t stands for itself after a backslash, which is how a quote or
      // a backslash gets into a text.
      oText += e == 'n' ? '\n' : e == 't' ? '\t' : e;
    } else {
      oText += c;
    }
  }
  return false;
}

// Puts parameter k (from 1) in for each "{k}".
std::string PutParameters(const std::string& iText, const ZAVUnicodeString* iParams, int iCount) {
  std::string out;
  for (size_t i = 0; i < iText.size(); ++i) {
    if (iText[i] == '{' && iParams) {
      size_t close = iText.find('}', i);
      // The distance allows one to three digits, as in "{7}" or "{123}", and so keeps the number
      // small enough for atoi. "{}" and "{1234}" stay in the text as they are.
      if (close != std::string::npos && close > i + 1 && close - i <= 4) {
        std::string digits = iText.substr(i + 1, close - i - 1);
        if (digits.find_first_not_of("0123456789") == std::string::npos) {
          int k = std::atoi(digits.c_str());
          // A number outside the range leaves the braces in place: with two parameters, "{0}" and
          // "{3}" are copied unchanged.
          if (k >= 1 && k <= iCount) {
            out += iParams[k - 1].CastToCharPtr();
            // Jumps to the closing brace, which the loop then steps over. The inserted parameter
            // is not scanned again, so braces inside it are not replaced.
            i = close;
            continue;
          }
        }
      }
    }
    out += iText[i];
  }
  return out;
}

// The catalogs installed with this library, else the build tree's copy, each found from the
// folder the library was loaded from; else the source tree's.
std::string DefaultResourceDir() {
  Dl_info info;
  // Looking up the address of this very function gives the path of the binary that contains it,
  // whatever the working directory. A path without a slash is taken as the current folder.
  if (::dladdr(reinterpret_cast<void*>(&DefaultResourceDir), &info) && info.dli_fname) {
    const std::string library = info.dli_fname;
    const size_t slash = library.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : library.substr(0, slash);
    for (const char* relative : {ZAV_INSTALLED_RESOURCE_DIR, ZAV_BUILD_RESOURCE_DIR}) {
      const std::string candidate = folder + "/" + relative;
      if (::access(candidate.c_str(), F_OK) == 0)
        return std::filesystem::path(candidate).lexically_normal().string();
    }
  }
  return ZAV_DEFAULT_RESOURCE_DIR;
}

}  // namespace

// The scoped override wins, then a non-empty ZAV_RESOURCE_PATH, then the default. The first two
// are looked up at each call, so changes take effect at once; the default is searched for only
// once per process.
std::string ResourceDir() {
  State& state = S();
  if (state.ResourceDirOverride) return *state.ResourceDirOverride;
  const char* env = std::getenv("ZAV_RESOURCE_PATH");
  if (env && *env) return env;
  static const std::string fallback = DefaultResourceDir();
  return fallback;
}

}  // namespace ZAVStandIn

ZAVUnicodeString ZAVMsgCatalog::BuildMessage(const ZAVString& iCatalog, const ZAVString& iKey,
                                             ZAVUnicodeString* iParams, int iNbParams,
                                             const ZAVUnicodeString& iDefault, ZAVString*) {
  // A bad catalog name and a missing key both answer the default silently; only a file that cannot
  // be opened is recorded in CatalogFailures. The file is read again at each call, and the first
  // line with the key wins.
  if (!ZAVStandIn::IsPlainIdentifier(iCatalog.CastToCharPtr())) return iDefault;
  const std::string path = ZAVStandIn::ResourceDir() + "/" + iCatalog.CastToCharPtr() + ".catalog";
  // Cleared so that a leftover from an earlier call is not reported as the reason. Opening a
  // stream need not set errno, hence the general text for 0.
  errno = 0;
  std::ifstream in(path);
  if (!in.is_open()) {
    const int error = errno;
    S().CatalogFailures.push_back(
        {iCatalog.CastToCharPtr(), path, error ? std::strerror(error) : "cannot be opened"});
    return iDefault;
  }
  // A failure inside a read (an allocation that throws) passes on instead of ending the read.
  in.exceptions(std::ios::badbit);
  std::string line, key, text;
  while (std::getline(in, line))
    if (ZAVStandIn::ParseCatalogLine(line, key, text) && key == iKey.CastToCharPtr())
      return ZAVUnicodeString(ZAVStandIn::PutParameters(text, iParams, iNbParams).c_str());
  return iDefault;
}
