/*
 * Checks that the application context gets built on a separate thread with a large stack, and how
 * a throwing builder surfaces. create_context hands back either the context or an error text;
 * create_context_or_exit turns the same failure into a line on stderr and exit code 101. The stack
 * size and thread id are captured inside the builder and compared once the call has returned.
 */
#include "app/context_thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

namespace marplune::app {
namespace {

TEST(ContextThread, BuildsTheContextOnAThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  pthread_t builder_thread{};
  auto context = create_context([&] {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    builder_thread = pthread_self();
    return desktop::build_app_context(desktop::embedded_frontend_assets());
  });
  ASSERT_TRUE(context) << context.error();
  EXPECT_GE(stack, kContextThreadStack);
  EXPECT_FALSE(pthread_equal(builder_thread, pthread_self()));
  const desktop::AppContext direct = desktop::build_app_context(desktop::embedded_frontend_assets());
  EXPECT_EQ(context->product_name, direct.product_name);
  EXPECT_EQ(context->assets.files.size(), direct.assets.files.size());
  EXPECT_EQ(context->assets.files.data(), direct.assets.files.data());  // the same embedded table
}

TEST(ContextThread, AFailingBuilderIsReportedNotThrown) {
  auto context = create_context([]() -> desktop::AppContext { throw desktop::ContextBuildError("bad version"); });
  ASSERT_FALSE(context);
  EXPECT_EQ(context.error(), "the generated application context failed during creation: bad version");
}

TEST(ContextThreadDeathTest, AFailingBuilderEndsStartUpWithExitCode101) {
  // The threadsafe style runs the test binary afresh for the child instead of only forking, which
  // matters in a process that has already started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(create_context_or_exit([]() -> desktop::AppContext { throw desktop::ContextBuildError("bad url"); }),
              ::testing::ExitedWithCode(101),
              "^marplune: the generated application context failed during creation: bad url\n$");
}

}  // namespace
}  // namespace marplune::app
