/*
 * Folds parsed files that share the same figures into one run and words the report about it. Each
 * file's identity is looked up by its figures: an unknown one is moved to the output and indexed,
 * a known one is compared with the kept identity and then either replaces the kept copy or is
 * passed over. Entries point into the output and the merged list by position, so both lists only
 * grow during that pass. Console copies are checked against the files they name only afterwards,
 * when those still standing have found no result file of their figures.
 */
#include "run_copies.h"

#include <sys/stat.h>

#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "errors.h"
#include "run_identity.h"

namespace benchreport {

namespace {

// A run kept so far: where it stands and what it is.
struct Kept {
  // Position in the new lists being built, not in the input. Nothing is erased from those lists
  // until the main pass is over, so the pair stays valid.
  std::size_t side = 0, index = 0;
  RunIdentity identity;
  std::optional<std::size_t> merged;  // its entry among the merged runs
};

std::string named(const std::string& path) { return in_quotes(shown_path(path)); }

// A console copy that found no copy of its figures, although the result file it says it saved
// is among the runs: one of the two was edited. Left out through `refuse`.
void refuse_console_copies_of_other_figures(std::vector<std::vector<ResultFile>>& sides,
                                            const std::function<void(const ParseError&)>& refuse) {
  // Keyed by device and inode, so that a console copy finds its result file whatever path or link
  // either one uses.
  std::map<std::pair<dev_t, ino_t>, std::string> result_files;
  struct stat about {};
  for (const auto& side : sides)
    for (const ResultFile& f : side)
      if (f.copy == Copy::result_file && ::stat(f.path.c_str(), &about) == 0)
        result_files.emplace(std::pair(about.st_dev, about.st_ino), f.path);
  for (auto& side : sides)
    for (auto f = side.begin(); f != side.end();) {
      // The condition runs first, so `about` describes the saved file by the time the lookup reads
      // it. A copy that names no saved file, or one that stat cannot reach, gets end() and is
      // kept.
      const auto saved = f->copy == Copy::console && !f->saved_to.empty() &&
                                 ::stat(f->saved_to.c_str(), &about) == 0
                             ? result_files.find(std::pair(about.st_dev, about.st_ino))
                             : result_files.end();
      if (saved == result_files.end()) {
        ++f;
        continue;
      }
      const std::string message = shown_path(f->path) + ": the console copy of " +
                                  named(saved->second) +
                                  " but not of its figures: copies of one run must agree";
      // The message is built before this, as erasing destroys the path it quotes. Erasing before
      // refusing leaves `f` on the next file, so the loop can go on when `refuse` returns.
      f = side.erase(f);
      refuse(ParseError(message));
    }
}

}  // namespace

// Files are moved out of `sides` as they are taken, and the new lists replace it only at the end.
// When `refuse` throws, `sides` is left with moved-from files and must not be used.
std::vector<MergedRun> count_each_run_once(std::vector<std::vector<ResultFile>>& sides,
                                           const std::function<void(const ParseError&)>& refuse) {
  std::vector<MergedRun> merged;
  std::vector<Kept> kept;
  // Runs by their figures, which find every copy.
  std::unordered_map<std::string, std::size_t> by_figures;
  std::vector<std::vector<ResultFile>> out(sides.size());
  for (std::size_t side = 0; side < sides.size(); ++side)
    for (ResultFile& file : sides[side]) try {
        RunIdentity id = identity_of(file);
        std::optional<std::size_t> found;
        if (const auto f = by_figures.find(id.figures); f != by_figures.end()) found = f->second;
        if (!found) {
          // The size before the push is the index the file is about to get. The identity was
          // computed before the move, which empties the file.
          kept.push_back(
              {.side = side, .index = out[side].size(), .identity = id, .merged = std::nullopt});
          by_figures.emplace(id.figures, kept.size() - 1);
          out[side].push_back(std::move(file));
          continue;
        }
        Kept& k = kept[*found];
        ResultFile& first = out[k.side][k.index];
        // Equal figures led here, so the answer is same_run or contradicting. Both refusals below
        // come before anything is recorded, so a refused copy changes neither the kept run nor the
        // merged list.
        const CopyMatch match = match_copies(k.identity, id);
        if (match == CopyMatch::contradicting) {
          throw ParseError(shown_path(file.path) + ": has the figures of " + named(first.path) +
                           " but differs in " + disagreement(k.identity, id) +
                           ": copies of one run must agree");
        }
        if (k.side != side)
          throw ParseError(shown_path(file.path) + ": the same run as " + named(first.path) +
                           " on the other side: a run counts once");
        if (!k.merged) {
          k.merged = merged.size();
          merged.push_back({first.path, copy_kind(first), {}});
        }
        MergedRun& m = merged[*k.merged];
        // Must be read before the kept start is filled in below; otherwise a pair whose starts
        // were never compared would not be reported as such.
        const bool missing_start = !k.identity.start || !id.start;
        if (k.identity.host.empty()) k.identity.host = id.host;
        // The better copy stands where the run's first copy stood; the other is passed over.
        if (copy_rank(file) > copy_rank(first)) {
          // From here `file` is the poorer copy, which the lines below rely on. Copies of rank 0,
          // 2 and 1, in that order, swap once, at the second; equal ranks keep the earlier copy.
          std::swap(first, file);
          m.path = first.path;
          m.kind = copy_kind(first);
        }
        // The start and host that only the poorer copy tells stay the run's.
        if (!first.start_time && file.start_time && file.zone) {
          first.start_time = file.start_time;
          first.zone = file.zone;
        }
        if (!first.host) first.host = file.host;
        m.passed_over.push_back({file.path, copy_kind(file), missing_start});
        // What one copy tells binds the next: after a copy without a start and one starting at
        // 02:17:47, a third starting at 02:17:48 contradicts the run.
        if (!k.identity.start) k.identity.start = id.start;
      } catch (const ParseError& e) {
        refuse(e);
      }
  refuse_console_copies_of_other_figures(out, refuse);
  sides = std::move(out);
  return merged;
}

std::vector<std::string> merged_copies_lines(const std::vector<MergedRun>& merged, bool each_run) {
  std::vector<std::string> lines;
  if (merged.empty()) return lines;
  if (each_run) {
    for (const MergedRun& m : merged) {
      std::string line = "one run, its figures from " + named(m.path) + " (" + m.kind + ")";
      for (const PassedOver& p : m.passed_over)
        line += "; passed over " + named(p.path) + " (" + p.kind +
                (p.without_start ? ", its start missing: merged as everything else matches" : "") +
                ")";
      lines.push_back(line);
    }
    return lines;
  }
  std::size_t copies = 0, without_start = 0;
  for (const MergedRun& m : merged)
    for (const PassedOver& p : m.passed_over) {
      ++copies;
      without_start += p.without_start;
    }
  // Two runs with one and two copies passed over, one of these without a start, give "2 runs
  // came", "3 copies passed over" and "1 of them merged without a start".
  std::string line = std::to_string(merged.size()) +
                     (merged.size() == 1 ? " run came" : " runs came") +
                     " in more than one copy; each counts once, its figures from its best copy "
                     "(result file with its record, then result file, then console copy): " +
                     std::to_string(copies) + (copies == 1 ? " copy" : " copies") + " passed over";
  if (without_start)
    line += ", " + std::to_string(without_start) +
            " of them merged without a start as everything else matches";
  lines.push_back(line + "; --copies names them");
  return lines;
}

}  // namespace benchreport
