/*
 * Runs a builder on a pthread and turns its outcome into a value or an error line. The job record
 * on the caller's stack carries the builder in and the context or failure text out; it is read
 * only after the join, so it needs no lock. A wrapper prints the error and ends the process.
 */
#include "app/context_thread.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <optional>

namespace marplune::app {
namespace {

struct ContextJob {
  std::function<desktop::AppContext()> builder;
  std::optional<desktop::AppContext> context;
  std::string failure;
};

void* build_on_thread(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  // Nothing may leave a thread by throwing: a failed builder is reported to the joiner.
  try {
    job->context = job->builder();
  } catch (const std::exception& error) {
    job->failure = error.what();
  } catch (...) {
    job->failure = "unknown error";
  }
  return nullptr;
}

}  // namespace

std::expected<desktop::AppContext, std::string> create_context(std::function<desktop::AppContext()> builder) {
  ContextJob job{std::move(builder), std::nullopt, {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, &build_on_thread, &job);
  pthread_attr_destroy(&attributes);
  // pthread_create returns its error code instead of setting errno, so that value goes to
  // strerror.
  if (error != 0)
    return std::unexpected("unable to create thread with 8MiB stack: " + std::string(std::strerror(error)));
  pthread_setname_np(thread, "create-context");
  pthread_join(thread, nullptr);
  if (!job.context) return std::unexpected("the generated application context failed during creation: " + job.failure);
  return std::move(*job.context);
}

desktop::AppContext create_context_or_exit(std::function<desktop::AppContext()> builder) {
  auto context = create_context(std::move(builder));
  if (!context) {
    std::fprintf(stderr, "marplune: %s\n", context.error().c_str());
    std::fflush(stderr);
    // _Exit runs no static destructors or atexit handlers and may leave streams unflushed, hence
    // the fflush first.
    std::_Exit(kStartupFailureExitCode);
  }
  return std::move(*context);
}

}  // namespace marplune::app
