#pragma once
// Child processes of the video tools: ffprobe collected at exit, ffmpeg read line by line while it
// runs. A child gets /dev/null as standard input, and both of its output pipes are drained while it
// runs, so a chatty program can never block on a full pipe.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.h"

namespace vamoli::graduellatv {

// The text with invalid UTF-8 sequences replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The last non-empty lines of a failed program's error output, as one line.
std::string diagnostic_tail(std::string_view error_output);

// Runs the program and answers its standard output (lossy UTF-8), or "Falha ao executar {}: {}" /
// "{} falhou: {}".
Result<std::string> run_tool(const std::filesystem::path& program, const std::vector<std::string>& args);

// Runs ffmpeg with the arguments (the runner adds "-progress pipe:1 -nostats") and hands each
// line of its standard output to on_line. Failures: "Falha ao iniciar o ffmpeg: {}",
// "Falha ao aguardar o ffmpeg: {}", "ffmpeg falhou: {}".
Result<void> run_ffmpeg(const std::filesystem::path& program, std::vector<std::string> args,
                        const std::function<void(std::string_view line)>& on_line = {});

}  // namespace vamoli::graduellatv
