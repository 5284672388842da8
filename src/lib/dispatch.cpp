/*
 * Carries a page command from its name to its answer. invoke_handler finds the row in the command
 * table and runs or queues a job by the row's mode; the job reads the arguments with prepare,
 * calls the body and settles the request's responder with a value or a message. An AsyncBlocking
 * command hops twice: arguments on the worker pool, body on the blocking pool.
 */
#include "lib/dispatch.h"

#include <exception>
#include <memory>

#include "framework/runtime.h"
#include "framework/text.h"
#include "lib/command_table.h"

namespace vamoli::lib {

namespace {

void answer(fw::Responder& responder, Answer result) {
  if (result) responder.resolve(std::move(*result));
  else responder.reject(std::move(std::move(result).error().message));
}

// Reads the arguments; nothing of the body runs when one fails.
Result<CommandCall> prepare(const CommandSpec& spec, const fw::InvokeRequest& request) {
  CommandCall call{spec.name, {}, request.window_label, request.asset_scope};
  if (std::holds_alternative<fw::BytesPayload>(request.payload)) {
    // A bytes payload has no keys to read, so it suits only a command without arguments.
    if (!spec.args.empty()) return bytes_payload_error(spec);
    return call;
  }
  auto args = extract_args(spec, std::get<Json>(request.payload), request.channels);
  if (!args) return Error{args.error().message};
  call.args = std::move(*args);
  return call;
}

// The one place where exceptions of a body turn into a rejection.
void run_body(const CommandSpec& spec, CommandCall& call, fw::Responder& responder) {
  try {
    answer(responder, spec.body(call));
  } catch (const std::exception& e) {
    responder.reject(e.what());
  }
}

void run_command(const CommandSpec& spec, const fw::InvokeRequest& request) {
  auto call = prepare(spec, request);
  if (!call) {
    request.responder->reject(call.error().message);
    return;
  }
  if (spec.mode != RunMode::AsyncBlocking) {
    run_body(spec, *call, *request.responder);
    return;
  }
  // run_command returns without waiting for the body, so the call moves to the heap and the
  // closure keeps its own responder; spec can stay a reference because the rows are static.
  auto shared_call = std::make_shared<CommandCall>(std::move(*call));
  fw::blocking_pool().submit([&spec, shared_call, responder = request.responder] {
    try {
      answer(*responder, spec.body(*shared_call));
    } catch (const std::exception& e) {
      responder->reject(fill(spec.blocking_failure, {e.what()}));
    } catch (...) {
      responder->reject(fill(spec.blocking_failure, {"falha desconhecida"}));
    }
  });
}

}  // namespace

bool invoke_handler(fw::InvokeRequest& request) {
  const CommandSpec* spec = find_command(request.command);
  if (spec == nullptr) return false;
  // The request moves into the job, so after a true return the caller's object is spent; on false
  // it is untouched.
  auto job = [spec, request = std::move(request)] { run_command(*spec, request); };
  switch (spec->mode) {
    case RunMode::Inline: job(); break;
    case RunMode::Window: fw::post_to_main(std::move(job)); break;
    case RunMode::Serial: fw::serial_worker().submit(std::move(job)); break;
    case RunMode::Async:
    case RunMode::AsyncBlocking: fw::worker_pool().submit(std::move(job)); break;
  }
  return true;
}

}  // namespace vamoli::lib
