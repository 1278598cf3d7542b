// SPDX-License-Identifier: Apache-2.0
// Sessions built to make the expansion restore work as hard as their size allows, and a
// well-formed session of about the same size to weigh them against.
#ifndef JORHostileSessions_h
#define JORHostileSessions_h

#include <cstddef>
#include <string>
#include <vector>

#include "JORStreamItems.h"

namespace JORSupport {

enum class HostileFamily {
  // One root with many children, none with text; logs that replay nothing, each replay end a
  // pass; one record of empty labels that match the root and every child.
  WideEmpty,
  // The same, each child over a child of the same kind over a collapsed node of another
  // label: no subtree ever settles, and every child stays worth trying.
  WideUnsettled,
  // A chain of one label as deep as a log may go, and one long record of that label.
  Chain,
  // Many one-node roots of one label, each its own log, and one record of that label.
  ManyRoots,
  // One root whose label is a quarter of the session, the same in one record, then logs that
  // replay nothing: every pass looks at that label again.
  LongRootLabel,
  // 200 roots of a few nodes, each its own log, then logs that replay nothing, and a record of
  // every node: every pass lists the roots and looks at what it relies on below them.
  RootsThenPasses,
};

struct Hostile {
  HostileFamily Kind;
  const char* Name;
};

inline const std::vector<Hostile>& HostileFamilies() {
  static const std::vector<Hostile> kFamilies = {
      {HostileFamily::WideEmpty, "wide_empty"},
      {HostileFamily::WideUnsettled, "wide_unsettled"},
      {HostileFamily::Chain, "chain"},
      {HostileFamily::ManyRoots, "many_roots"},
      {HostileFamily::LongRootLabel, "long_root_label"},
      {HostileFamily::RootsThenPasses, "roots_then_passes"}};
  return kFamilies;
}

// Bytes of the items in a stream: a 32-bit value, or a length and the text with its NUL.
inline size_t StreamBytes(const Items& iItems) {
  size_t bytes = 0;
  for (const Item& item : iItems)
    bytes += item.ItemKind == ZAVStandIn::Streamer::Kind::Int ? 4 : 5 + item.Text.size();
  return bytes;
}

// A session of the family of about iBytes bytes.
inline Items HostileSession(HostileFamily iFamily, size_t iBytes) {
  std::vector<std::string> logs;
  size_t entries = 0;
  std::string label;
  const std::string kNothing = "-";  // a log that replays nothing
  // One big log, then the bytes left shared out between logs that replay nothing (each one pass
  // more) and entries.
  const auto oneLogThenPasses = [&](const std::string& iLog, size_t iBytesPerPass) {
    logs.push_back(iLog);
    const size_t rest = iBytes > iLog.size() ? iBytes - iLog.size() : 0;
    logs.resize(1 + rest / iBytesPerPass, kNothing);
    entries = rest / 12;
  };
  switch (iFamily) {
    case HostileFamily::WideEmpty:
    case HostileFamily::WideUnsettled: {
      const bool unsettled = iFamily == HostileFamily::WideUnsettled;
      const size_t children = iBytes / (unsettled ? 18 : 6);
      std::string log =
          "ZAVSCENELOG 1 " + std::to_string(1 + children * (unsettled ? 3 : 1)) + "\n0\t\n";
      for (size_t c = 0; c < children; ++c) log += unsettled ? "1\t\n2\t\n3\tx\n" : "1\t\n";
      oneLogThenPasses(log, 24);
      break;
    }
    case HostileFamily::Chain: {
      const size_t depth = 1024;
      label = "A";
      std::string log = "ZAVSCENELOG 1 " + std::to_string(depth) + "\n";
      for (size_t d = 0; d < depth; ++d) log += std::to_string(d) + "\tA\n";
      oneLogThenPasses(log, 20);
      break;
    }
    case HostileFamily::LongRootLabel: {
      label = std::string(iBytes / 4, 'A');
      oneLogThenPasses("ZAVSCENELOG 1 1\n0\t" + label + "\n", 6);
      logs.resize(1 + (iBytes / 2) / 6, kNothing);
      entries = 1;
      break;
    }
    case HostileFamily::RootsThenPasses: {
      Items items;
      std::vector<std::string> labels;
      for (int r = 0; r < 200; ++r) {
        const std::string root = "R" + std::to_string(r);
        logs.push_back("ZAVSCENELOG 1 4\n0\t" + root + "\n1\tA\n1\tB\n2\tC\n");
        labels.push_back(root);
      }
      const size_t used = logs.size() * 40 + 200 * 30;
      logs.resize(logs.size() + (iBytes > used ? (iBytes - used) / 6 : 0), kNothing);
      Items made{Int(int32_t(logs.size()))};
      for (const std::string& log : logs) made.push_back(Text(log));
      for (const std::string& root : labels) {
        made.push_back(Int(1));
        made.push_back(Text(root));
        made.push_back(Int(2));
        made.push_back(Text("B"));
        made.push_back(Text(root));
        made.push_back(Int(3));
        made.push_back(Text("C"));
        made.push_back(Text("B"));
        made.push_back(Text(root));
      }
      made.push_back(Int(-1));
      return made;
    }
    case HostileFamily::ManyRoots: {
      label = "A";
      const std::string root = "ZAVSCENELOG 1 1\n0\tA\n";
      logs.assign(iBytes / (2 * (root.size() + 5)), root);
      entries = iBytes / 12;
      break;
    }
  }
  Items items{Int(int32_t(logs.size()))};
  for (const std::string& log : logs) items.push_back(Text(log));
  items.push_back(Int(int32_t(entries)));
  for (size_t e = 0; e < entries; ++e) items.push_back(Text(label));
  items.push_back(Int(-1));
  return items;
}

}  // namespace JORSupport

#endif
