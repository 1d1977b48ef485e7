// The exit-procedure chain at every end of the program: terminate, run-time
// error, a stop request and a crash.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/process.h"

namespace {

using namespace platform;

// The flush puts the text out before the process can end by a signal, which would lose anything
// still buffered.
void say(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

TEST(ExitChain, RunsLastInstalledFirstOnceAndEndsWithTheCode) {
    // EXPECT_EXIT runs the block in a child process, so the procedures installed there and the
    // exit itself do not touch the test program. The pattern is matched against the child's
    // standard error, which gives the order of the calls.
    EXPECT_EXIT(
        {
            add_exit_procedure([] { say("first\n"); });
            add_exit_procedure([] { say("second\n"); });
            terminate_program(5);
        },
        ::testing::ExitedWithCode(5), "second\nfirst\n$");
}

TEST(ExitChain, AProcedureThatEndsTheProgramLetsTheRestRun) {
    EXPECT_EXIT(
        {
            add_exit_procedure([] { say("outer\n"); });
            add_exit_procedure([] {
                say("inner\n");
                // Ending the program from inside the chain goes on with the procedures not yet
                // run, without starting this one again, and the later code 9 replaces the 1.
                terminate_program(9);
            });
            terminate_program(1);
        },
        ::testing::ExitedWithCode(9), "inner\nouter\n$");
}

TEST(ExitChain, RunTimeErrorIsSeenByTheProceduresAndExitsWith3) {
    EXPECT_EQ(run_time_error_code(), 0);
    EXPECT_EXIT(
        {
            add_exit_procedure([] {
                // The code is already set when the procedures run, and the message follows only
                // after them. The exit status is 3 whatever the error's number.
                std::fprintf(stderr, "code %d\n", run_time_error_code());
                std::fflush(stderr);
            });
            run_time_error(201);
        },
        ::testing::ExitedWithCode(3), "code 201\nRuntime error 201\n$");
}

TEST(ExitChain, StopRequestRunsTheChainAtTheNextWaitNotInTheHandler) {
    // The handler only notes the request: the code after raise() runs on,
    // and the chain runs at the next wait (a delay, here), then the signal.
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        EXPECT_EXIT(
            {
                add_exit_procedure([] { say("cleaned up\n"); });
                raise(sig);
                say("after the signal\n");
                delay_ms(1);
                say("not reached\n");
            },
            ::testing::KilledBySignal(sig), "^after the signal\ncleaned up\n$")
            << sig;
    }
}

TEST(ExitChain, ASecondStopRequestEndsAtOnceWithoutTheChain) {
    // No wait comes between the two signals, so the first request is still pending when the second
    // arrives. The process then ends by the second signal, not the first.
    EXPECT_EXIT(
        {
            add_exit_procedure([] { say("cleaned up\n"); });
            raise(SIGTERM);
            say("pending\n");
            raise(SIGHUP);
            say("not reached\n");
        },
        ::testing::KilledBySignal(SIGHUP), "^pending\n$");
}

TEST(ExitChain, StopRequestDuringTheChainDoesNotRunItTwice) {
    EXPECT_EXIT(
        {
            add_exit_procedure([] { say("outer\n"); });
            add_exit_procedure([] {
                // The outer procedure stays unrun here, unlike after a terminate_program() called
                // from within the chain.
                say("inner\n");
                raise(SIGTERM);  // ends at once: the chain is already running
            });
            terminate_program(0);
        },
        ::testing::KilledBySignal(SIGTERM), "^inner\n$");
}

TEST(ExitChain, CrashSkipsTheChainButEndsByTheSignal) {
    char tmpl[] = "/tmp/tuvk-chain-XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    // Only the name is needed. The child's procedure would write to this file, which outlives the
    // child and can be read here afterwards.
    close(fd);
    const std::string marker = tmpl;
    EXPECT_EXIT(
        {
            add_exit_procedure([marker] { std::ofstream(marker) << "ran"; });
            raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    std::ifstream in(marker);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "");
    unlink(tmpl);
}

}  // namespace
