#pragma once
// The error trap of a libjpeg-interface codec. Included after <jpeglib.h> by each source file that
// drives a codec: the decoder uses the system's libjpeg and the encoder mozjpeg, whose structures
// share names but not layouts, so everything here has internal linkage in its own file.

#include <csetjmp>

namespace vamoli::optimize {
namespace {

// libjpeg reports fatal errors through error_exit, whose default ends the process. Ours records
// the text and jumps back to the guarded call. The jump crosses only libjpeg's C frames and the
// lambdas given to guarded(), which own nothing that needs a destructor.
struct Trap {
  jpeg_error_mgr mgr;  // first, so that libjpeg's err pointer converts back to the Trap
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void trap_jump(j_common_ptr cinfo) noexcept {
  auto* trap = reinterpret_cast<Trap*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, trap->message);
  std::longjmp(trap->jump, 1);
}

// Installs the trap; emit_message, when given, replaces libjpeg's warning handler.
void install(Trap& trap, void (*emit_message)(j_common_ptr, int) = nullptr) {
  jpeg_std_error(&trap.mgr);
  trap.mgr.error_exit = trap_jump;
  if (emit_message != nullptr) trap.mgr.emit_message = emit_message;
}

// Runs fn under the trap; false when libjpeg gave up (trap.message then says why).
template <class Fn>
[[gnu::noinline]] bool guarded(Trap& trap, Fn&& fn) {
  if (setjmp(trap.jump) != 0) return false;
  fn();
  return true;
}

}  // namespace
}  // namespace vamoli::optimize
