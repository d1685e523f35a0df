// e2e_replay [--only NAME,...] FOLDER: replays every session the end-to-end
// tests recorded in FOLDER into libvterm, tmux and xterm.js (or only those
// named), and holds each emulator's screen, after every frame, against the
// program's. Prints what it compared and
// every difference; the status is 1 when there is any difference, a
// recording it cannot read, or no frame in any recording, and 77 when there
// is no recording at all.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "emulators.h"
#include "recording.h"
#include "replay.h"

namespace {

// ctest's SKIP_RETURN_CODE for this program.
constexpr int nothing_recorded = 77;

using Parts = std::vector<std::vector<std::vector<e2e::EmulatorReplay>>>;  // by recording, emulator, part
using Make = std::function<std::unique_ptr<e2e::ReplayEmulator>(std::size_t emulator, unsigned worker)>;

// Every recording in the folder; those that cannot be read are told and
// counted in `problems`.
std::vector<e2e::Recording> load_recordings(const std::vector<std::filesystem::path>& files, std::size_t& problems) {
  std::vector<e2e::Recording> recordings;
  for (const std::filesystem::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::string error;
    std::optional<e2e::Recording> recording = e2e::read_recording(in, error);
    if (!recording) {
      std::cout << file.filename().string() << ": " << error << "\n";
      ++problems;
      continue;
    }
    recordings.push_back(std::move(*recording));
  }
  return recordings;
}

// Every (recording, emulator, part) is one task; the workers, each with its
// own libvterm, its own tmux client and a share of the one Node process,
// take the parts that feed the most first. A long recording is cut into
// parts, each replayed from the start but compared only over its own frames.
Parts replay_parts(const std::vector<e2e::Recording>& recordings, std::size_t emulators, const Make& make) {
  constexpr std::size_t frames_per_part = 400;
  struct Task {
    std::size_t recording;
    std::size_t emulator;
    std::size_t first;
    std::size_t end;
  };
  std::vector<Task> tasks;
  for (std::size_t r = 0; r < recordings.size(); ++r) {
    const std::size_t count = recordings[r].frames.size();
    for (std::size_t first = 0; first == 0 || first < count; first += frames_per_part) {
      for (std::size_t e = 0; e < emulators; ++e) tasks.push_back(Task{r, e, first, first + frames_per_part});
    }
  }
  std::stable_sort(tasks.begin(), tasks.end(), [](const Task& a, const Task& b) { return a.end > b.end; });
  Parts parts(recordings.size(), std::vector<std::vector<e2e::EmulatorReplay>>(emulators));
  for (const Task& task : tasks) {
    auto& list = parts[task.recording][task.emulator];
    list.resize(std::max(list.size(), task.first / frames_per_part + 1));
  }
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1U, 8U);
  std::atomic<std::size_t> next = 0;
  std::mutex failure_lock;
  std::string failure;
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      try {
        std::vector<std::unique_ptr<e2e::ReplayEmulator>> mine(emulators);
        for (std::size_t t; (t = next++) < tasks.size();) {
          const Task& task = tasks[t];
          auto& emulator = mine[task.emulator];
          if (!emulator) emulator = make(task.emulator, w);
          parts[task.recording][task.emulator][task.first / frames_per_part] =
              e2e::replay_into(recordings[task.recording], *emulator, e2e::known_quirks(), task.first, task.end);
        }
      } catch (const std::exception& error) {
        const std::lock_guard hold(failure_lock);
        failure = error.what();
        next = tasks.size();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  if (!failure.empty()) throw std::runtime_error(failure);
  return parts;
}

// Every difference, then what was compared; the exit status.
int report(const std::vector<e2e::Recording>& recordings, const std::vector<std::string>& names,
           const std::vector<std::string>& versions, Parts& parts, std::size_t problems) {
  std::vector<e2e::EmulatorTally> totals(names.size());
  std::size_t frames = 0;
  std::size_t other_size = 0;
  std::size_t disturbed = 0;
  std::size_t never_sent = 0;
  std::uint64_t lost = 0;
  for (std::size_t r = 0; r < recordings.size(); ++r) {
    std::vector<e2e::EmulatorReplay> replays(names.size());
    for (std::size_t e = 0; e < names.size(); ++e) {
      for (e2e::EmulatorReplay& part : parts[r][e]) e2e::add_part(replays[e], std::move(part));
    }
    const e2e::ReplayResult result = e2e::merge_replays(recordings[r], replays);
    frames += result.frames;
    other_size += result.frames_other_size;
    disturbed += result.frames_disturbed;
    never_sent += result.frames_never_sent;
    lost += recordings[r].frames_lost;
    for (std::size_t e = 0; e < names.size(); ++e) totals[e] += result.tallies[e];
    for (const std::string& problem : result.problems) std::cout << problem << "\n";
    problems += result.problems.size();
  }
  if (frames == 0) {
    std::cout << "lab6 stored no frame in any of the " << recordings.size()
              << " sessions recorded: the recording build's recorder is not working\n";
    return 1;
  }
  std::cout << recordings.size() << " recorded sessions, " << frames << " frames: " << other_size
            << " made for a terminal of another size (a resize on its way), " << disturbed
            << " resized or drawn over while they arrived, " << never_sent
            << " never sent whole (the terminal gone or stalled), " << lost
            << " missed by the harness; the rest compared:\n";
  for (std::size_t e = 0; e < names.size(); ++e) {
    std::cout << "  " << names[e] << " " << versions[e] << ": " << totals[e].frames_compared << " frames compared, "
              << totals[e].frames_differing << " differ";
    if (totals[e].cells_forgiven > 0) {
      std::cout << ", " << totals[e].cells_forgiven << " cells forgiven as known quirks";
    }
    std::cout << "\n";
  }
  for (const e2e::KnownQuirk& quirk : e2e::known_quirks()) {
    std::cout << "  known quirk of " << quirk.emulator << ": " << quirk.description << "\n";
  }
  return problems == 0 ? 0 : 1;
}

int replay_all(const std::filesystem::path& folder, const std::string& only) {
  std::vector<std::filesystem::path> files;
  if (std::filesystem::is_directory(folder)) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().extension() == ".rec") files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    // The tests run were none of lab6's sessions (ctest -R something else).
    std::cout << "no session of lab6 recorded in " << folder << ": nothing to compare\n";
    return nothing_recorded;
  }
  std::size_t problems = 0;
  const std::vector<e2e::Recording> recordings = load_recordings(files, problems);

  std::vector<std::string> names;
  for (const std::string name : {"libvterm", "tmux", "xterm.js"}) {
    if (only.empty() || ("," + only + ",").find("," + name + ",") != std::string::npos) names.push_back(name);
  }
  if (names.empty()) {
    std::cout << "no emulator by the names " << only << "\n";
    return 2;
  }
  auto wanted = [&names](const char* name) { return std::find(names.begin(), names.end(), name) != names.end(); };
  const std::unique_ptr<e2e::TmuxServer> tmux = wanted("tmux") ? std::make_unique<e2e::TmuxServer>() : nullptr;
  const std::unique_ptr<e2e::XtermJsProcess> xterm_js =
      wanted("xterm.js") ? std::make_unique<e2e::XtermJsProcess>() : nullptr;
  const Make make = [&](std::size_t emulator, unsigned worker) {
    if (names[emulator] == "libvterm") return e2e::libvterm_emulator();
    if (names[emulator] == "tmux") return tmux->emulator(static_cast<int>(worker));
    return xterm_js->emulator();
  };
  Parts parts = replay_parts(recordings, names.size(), make);
  // Asked once nothing else is: the answers come back in order.
  std::vector<std::string> versions;
  for (std::size_t e = 0; e < names.size(); ++e) versions.push_back(make(e, 0)->version());
  return report(recordings, names, versions, parts, problems);
}

}  // namespace

int main(int argc, char** argv) {
  std::string only;
  if (argc == 4 && std::string_view(argv[1]) == "--only") only = argv[2];
  if (argc != 2 && only.empty()) {
    std::cerr << "usage: e2e_replay [--only libvterm,tmux,xterm.js] FOLDER\n";
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return replay_all(argv[argc - 1], only);
  } catch (const std::exception& error) {
    std::cout << "e2e_replay: " << error.what() << "\n";
    return 1;
  }
}
