// The exit-procedure chain at every end of the program: terminate, run-time
// error, a stop request and a crash.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/clock.h"
#include "platform/lifetime.h"
#include "platform/process.h"
#include "test_helpers.h"

namespace {

using namespace platform;

void say(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

TEST(ExitChain, RunsLastInstalledFirstOnceAndEndsWithTheCode) {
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
                say("inner\n");
                raise(SIGTERM);  // ends at once: the chain is already running
            });
            terminate_program(0);
        },
        ::testing::KilledBySignal(SIGTERM), "^inner\n$");
}

TEST(ExitChain, CrashSkipsTheChainButEndsByTheSignal) {
    std::string tmpl = test_support::temp_dir() + "/tuvk-chain-XXXXXX";
    int fd = mkstemp(tmpl.data());
    ASSERT_GE(fd, 0);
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
    unlink(tmpl.c_str());
}

TEST(ExitChain, AStopPendingWhenTheProgramEndsOnItsOwnEndsItByTheSignal) {
    // Asked for where the program had no wait left (the last step of a run):
    // the chain still runs once, and the caller sees the stop, not success.
    EXPECT_EXIT(
        {
            add_exit_procedure([] { say("cleaned up\n"); });
            raise(SIGTERM);
            terminate_program(0);
        },
        ::testing::KilledBySignal(SIGTERM), "^cleaned up\n$");
}

TEST(ExitChain, HeldStopRequestsWaitForTheLastRelease) {
    EXPECT_EXIT(
        {
            add_exit_procedure([] { say("cleaned up\n"); });
            hold_stop_requests();
            hold_stop_requests();
            raise(SIGHUP);
            delay_ms(1);
            release_stop_requests();
            say("held\n");
            release_stop_requests();
            say("not reached\n");
        },
        ::testing::KilledBySignal(SIGHUP), "^held\ncleaned up\n$");
}

TEST(ExitChain, AStopDuringAChildIsActedOnOnlyAfterTheChildHasEnded) {
    EXPECT_EXIT(
        {
            setenv("TUVK_DRIVES", ("C=" + test_support::temp_dir()).c_str(), 1);
            add_exit_procedure([] { say("cleaned up\n"); });
            run_host_program("/bin/sh", "-c \"kill -TERM $PPID; echo child ended >&2\"");
            say("not reached\n");
        },
        ::testing::KilledBySignal(SIGTERM), "^child ended\ncleaned up\n$");
}

TEST(ExitChain, StandardOutputThatCannotBeWrittenIsAStopBySigpipe) {
    // A reader that went away (a run piped into head): the write fails, and
    // the program ends at its next wait through the chain, as a piped
    // command ends.
    EXPECT_EXIT(
        {
            add_exit_procedure([] { say("cleaned up\n"); });
            int fds[2];
            if (pipe(fds) != 0) std::abort();
            close(fds[0]);
            dup2(fds[1], 1);
            close(fds[1]);
            std::fputs("nobody reads this\n", stdout);
            std::fflush(stdout);
            say("after the write\n");
            delay_ms(1);
            say("not reached\n");
        },
        ::testing::KilledBySignal(SIGPIPE), "^after the write\ncleaned up\n$");
}

TEST(ExitChain, AHandleClosedAtStartIsNoStop) {
    EXPECT_EXIT(
        {
            close(1);
            add_exit_procedure([] { say("cleaned up\n"); });
            std::fputs("to a closed handle\n", stdout);
            std::fflush(stdout);
            delay_ms(1);
            terminate_program(4);
        },
        ::testing::ExitedWithCode(4), "^cleaned up\n$");
}

}  // namespace
