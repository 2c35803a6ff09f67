// call_test.cpp - how calls end, on workers that do what a script says.
#include "../table.h"
#include "support.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <poll.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using test::forbid;
using test::now_ms;
using test::open_descriptors;
using test::Row;
using test::SANITIZED;
using test::table;

// The linker passes the library's allocations through these; one of them fails.
static long fail_at;
static std::atomic<long> allocated;
extern "C" {
void *__real_malloc(size_t size);
void *__wrap_malloc(size_t size) {
    void *memory = fail_at > 0 && --fail_at == 0 ? nullptr : __real_malloc(size);
    allocated += memory != nullptr ? 1 : 0;
    return memory;
}
char *__wrap_strdup(const char *text) {
    void *memory = __wrap_malloc(strlen(text) + 1);
    return memory != nullptr ? strcpy(static_cast<char *>(memory), text) : nullptr;
}
void __real_free(void *memory);
void __wrap_free(void *memory) {
    allocated -= memory != nullptr ? 1 : 0;
    __real_free(memory);
}
}

namespace {

std::string read_file(const std::string &path) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

// Number of processes of the scripted worker that write to this journal.
int workers_left(const std::string &journal) {
    int count = 0;
    DIR *processes = opendir("/proc");
    while (dirent *entry = readdir(processes)) {
        const std::string environment = read_file(std::string("/proc/") + entry->d_name + "/environ");
        if (atoi(entry->d_name) > 0 && atoi(entry->d_name) != getpid() &&
            environment.find("SCRIPT_JOURNAL=" + journal + '\0') != std::string::npos)
            ++count;
    }
    closedir(processes);
    return count;
}

// Waits up to 5 s for the expected number of workers. Returns their number.
int wait_for_workers(const std::string &journal, int expected) {
    for (int tries = 0; workers_left(journal) != expected && tries < 500; ++tries)
        usleep(10000);
    return workers_left(journal);
}

class Companion : public testing::Test {
protected:
    Companion() {
        char path[] = "/tmp/xavo_journal_XXXXXX";
        close(mkstemp(path));
        journal = path;
        setenv("SCRIPT_JOURNAL", path, 1);
        descriptors = open_descriptors();
        options.worker_path = SCRIPTED_WORKER;
        options.emulator = *EMULATOR != '\0' ? EMULATOR : nullptr;
        options.log = [](void *context, int level, const char *line) {
            *static_cast<std::string *>(context) += std::to_string(level) + " " + line + "\n";
        };
        options.context = &log;
    }
    ~Companion() override {
        XAVO_pool_free(pool);
        EXPECT_EQ(open_descriptors(), descriptors);
        if (*EMULATOR == '\0') { // it has no pidfd, so that a worker that hangs is not ended
            EXPECT_EQ(wait_for_workers(journal, 0), 0);
        }
        unlink(journal.c_str());
    }
    void make_pool() {
        XAVO_pool_free(pool);
        pool = XAVO_pool_new(&options, nullptr);
        ASSERT_NE(pool, nullptr);
    }
    std::string journalled() const { return read_file(journal); }
    static XAVO_Request request(int operation, const char *script, unsigned int deadline_ms) {
        XAVO_Request made = {};
        made.operation = operation;
        made.id = script;
        made.deadline_ms = deadline_ms;
        return made;
    }
    // The answer as "code kind effect attempts", and "words" if it has the broker's message, trimmed.
    static std::string take(XAVO_Answer *answer) {
        const bool worded = answer->message != nullptr && strcmp(answer->message, "Internal error - -1") == 0;
        const std::string result = std::string(XAVO_code_name(answer->code)) + " " +
                                   XAVO_kind_name(answer->kind) + " " + XAVO_effect_name(answer->effect) +
                                   " " + std::to_string(answer->attempts) + (worded ? " words" : "");
        XAVO_answer_free(answer);
        return result;
    }
    // Makes a call: by XAVO_call if it `blocks`, else by XAVO_call_start.
    std::string call(int operation, const char *script, unsigned int deadline_ms, bool blocks = true) {
        XAVO_Answer answer;
        XAVO_Request made = request(operation, script, deadline_ms);
        made.uri = made.until_time = reinterpret_cast<const char *>(8); // not valid, and not used
        XAVO_Call *started = blocks ? nullptr : XAVO_call_start(pool, &made, &answer);
        if (blocks)
            XAVO_call(pool, &made, &answer);
        return started != nullptr ? finish(started) : take(&answer);
    }
    // Starts a call, which the test must end.
    XAVO_Call *start(int operation, const char *script) {
        XAVO_Answer answer;
        const XAVO_Request made = request(operation, script, 0);
        return XAVO_call_start(pool, &made, &answer);
    }
    static std::string finish(XAVO_Call *started, const std::string &job = "") {
        const std::string result = collect(started, job);
        XAVO_call_free(started);
        return result;
    }
    // Waits for a job. Returns the code of the last poll, and the end.
    std::string wait(const char *script, unsigned int deadline_ms) {
        XAVO_WaitOptions how = {};
        how.deadline_ms = deadline_ms;
        how.first_pause_ms = how.longest_pause_ms = 1;
        how.most_unreadable = 2;
        XAVO_WaitResult result;
        const int end = XAVO_wait_for_job(pool, script, &how, &result);
        const std::string ended = std::string(XAVO_code_name(result.code)) + " " + XAVO_wait_name(end);
        XAVO_wait_free(&result);
        return ended;
    }
    // Waits for the answer, and checks its job if one is given, and that it is collected only once.
    static std::string collect(XAVO_Call *started, const std::string &job = "") {
        XAVO_Answer answer;
        const int descriptor = XAVO_call_descriptor(started);
        while (XAVO_call_collect(started, &answer) == 0) {
            pollfd ready = {descriptor, POLLIN, 0};
            EXPECT_EQ(poll(&ready, 1, 10000), 1);
            EXPECT_EQ(XAVO_call_descriptor(started), descriptor);
        }
        EXPECT_TRUE(job.empty() || (answer.jobs != nullptr && answer.jobs->InstanceID == job));
        const std::string result = take(&answer);
        EXPECT_EQ(XAVO_call_collect(started, &answer), 1);
        EXPECT_EQ(answer.kind, XAVO_KIND_NOTHING_ASKED);
        return result;
    }

    XAVO_PoolOptions options = {};
    XAVO_Pool *pool = nullptr;
    std::string journal, log;
    int descriptors = 0;
};

constexpr int READ = XAVO_OP_GET_JOB, METHOD = XAVO_OP_DELETE_JOB;

// Calls that end in every possible way.
TEST_F(Companion, EndsAsItsTableSays) {
    rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    for (const Row &row : table("companion_calls.txt"))
        for (const bool blocks : {true, false}) {
            SCOPED_TRACE(row.where + ": " + row[1] + (blocks ? ", blocking" : ", started"));
            options.retry_broker = row.size() > 4 ? 1 : 0;
            make_pool();
            const bool late = row[2].find("DEADLINE") != std::string::npos;
            if (late) // a busy machine may not start a worker in that time
                XAVO_pool_prestart(pool, 1, 0, nullptr);
            ASSERT_EQ(truncate(journal.c_str(), 0), 0);
            const unsigned int deadline_ms = late ? 200 : 20000;
            const int operation = row[0] == "READ" ? READ : METHOD;
            const int64_t start = now_ms();
            const std::string &expected = row[2];
            const char *script = row[1].c_str();
            const std::string actual = row[0] == "WAIT" ? wait(script, late ? 0 : XAVO_WAIT_FOREVER)
                                                        : call(operation, script, deadline_ms, blocks);
            EXPECT_EQ(expected, actual);
            EXPECT_LT(now_ms() - start, late ? 1500 : 10000);
            EXPECT_EQ(journalled(), row[3]);
        }
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32 << 10); // half of the largest frame is not touched
    EXPECT_EQ(log, "2 a line\n2 a line\n2 a line\n2 a line\n");
}

TEST_F(Companion, RefusesWhatCannotBeSent) {
    make_pool();
    XAVO_Answer answer;
    std::vector<XAVO_Request> rows = {request(99, "x", 0), request(READ, "x", XAVO_LONGEST_DEADLINE_MS + 1),
                                      request(XAVO_OP_INSTALL_FROM_SOFTWARE_IDENTITY, "a\"b", 0)};
    for (const int operation : test::OPERATIONS)
        if (operation != XAVO_OP_LIST_JOBS)
            rows.push_back(request(operation, nullptr, 0)); // without any argument
    for (const XAVO_Request &row : rows) {
        EXPECT_EQ(XAVO_call(pool, &row, &answer), XAVO_INVALID_VALUE) << row.operation;
        EXPECT_EQ(answer.kind, XAVO_KIND_NOTHING_ASKED) << row.operation;
    }
    EXPECT_EQ(XAVO_call(nullptr, &rows[0], &answer), XAVO_INVALID_VALUE);
    EXPECT_EQ(XAVO_call_start(pool, nullptr, &answer), nullptr);
    EXPECT_EQ(XAVO_call_descriptor(nullptr), -1);
    EXPECT_EQ(journalled(), "");
    XAVO_ErrorCode code;
    options.workers = XAVO_MOST_WORKERS + 1;
    EXPECT_EQ(XAVO_pool_new(&options, &code), nullptr);
    EXPECT_EQ(code, XAVO_INVALID_VALUE);
}

// After each failure the code is OUT_OF_MEMORY, nothing is leaked, and the pool serves the next call.
TEST_F(Companion, SurvivesEachFailedAllocation) {
    const auto run = [this](int operation) { // 0: prestart, -1: a started call, -2: a wait
        XAVO_Answer answer = {};
        const XAVO_Request made =
            test::request(operation, operation < METHOD ? "answer=0" : "claim answer=0");
        if (operation == -1)
            return call(READ, "answer=0", 0, false);
        if (operation == -2)
            return wait("answer=3,3,2", 0); // copies the message, too
        operation == 0 ? XAVO_pool_prestart(pool, 2, 0, &answer) : XAVO_call(pool, &made, &answer);
        return take(&answer);
    };
    std::vector<int> operations(std::begin(test::OPERATIONS), std::end(test::OPERATIONS));
    operations.insert(operations.end(), {0, -1, -2});
    if (*EMULATOR != '\0') // which is slow
        operations.erase(operations.begin() + 2, operations.end());
    options.user = "user";
    for (const int operation : operations) {
        bool failed = true;
        for (long nth = 1; failed; ++nth) {
            SCOPED_TRACE("operation " + std::to_string(operation) + ", allocation " + std::to_string(nth));
            const long before = allocated;
            ASSERT_EQ(truncate(journal.c_str(), 0), 0);
            XAVO_ErrorCode code;
            fail_at = nth;
            pool = XAVO_pool_new(&options, &code);
            const std::string ended = pool != nullptr ? run(operation) : XAVO_code_name(code);
            failed = std::exchange(fail_at, 0) == 0;
            const char *success = operation == -2 ? "PERMISSION_ERROR" : "NO_ERROR";
            EXPECT_EQ(ended.find(failed ? "OUT_OF_MEMORY" : success), 0U) << ended;
            EXPECT_TRUE(!failed || (ended.find(" ANSWERED ") > 99 &&
                                    (ended.find(" UNKNOWN ") < 99) == (journalled().find('c') < 99)))
                << ended;
            EXPECT_TRUE(pool == nullptr || call(READ, "answer=0", 0) == "NO_ERROR NONE ANSWERED 1");
            XAVO_pool_free(pool);
            pool = nullptr;
            EXPECT_EQ(allocated, before);
            ASSERT_EQ(open_descriptors(), descriptors);
        }
    }
}

TEST_F(Companion, IsBusyOrWaitsWhenAllWorkersAreAtWork) {
    options.workers = 2;
    make_pool();
    XAVO_Call *first = start(READ, "sleep=300 answer=0");
    EXPECT_EQ(XAVO_pool_prestart(pool, 1, 0, nullptr), XAVO_NO_ERROR); // there is one
    usleep(20000);
    EXPECT_EQ(wait_for_workers(journal, 1), 1);
    XAVO_Call *second = start(READ, "sleep=300 answer=0");
    EXPECT_EQ(call(METHOD, "claim answer=0", 0, false), "UNABLE_TO_OPEN_CONNECTION BUSY NONE 0");
    EXPECT_EQ(call(METHOD, "claim answer=0", 50), "UNKNOWN_ERROR DEADLINE NONE 0");
    EXPECT_EQ(XAVO_pool_prestart(pool, 0, 0, nullptr), XAVO_NO_ERROR);
    std::thread collector([&] { finish(first); });
    EXPECT_EQ(call(METHOD, "claim answer=0", 0), "NO_ERROR NONE ANSWERED 1");
    collector.join();
    XAVO_call_free(second);
}

TEST_F(Companion, CancelEndsACallAtOnceFromAnotherThread) {
    const auto cancel = [&](const char *script) { // after 300 ms, or while the answer is collected
        XAVO_Call *started = start(METHOD, script);
        std::thread canceller([&] {
            pollfd ready = {XAVO_call_descriptor(started), POLLIN, 0};
            poll(&ready, 1, 300);
            XAVO_call_cancel(started);
        });
        const std::string ended = collect(started);
        canceller.join();
        XAVO_call_free(started);
        return ended;
    };
    options.retry_broker = 1;
    for (const char *script : {"hang", "claim hang", "answer=4,8"}) {
        make_pool();
        const std::string ended = cancel(script);
        EXPECT_NE(ended.find(*script == 'c' ? " CANCELLED UNKNOWN " : " CANCELLED NONE "), ended.npos)
            << script << ": " << ended;
    }
    for (int i = 0; i < 50; ++i) {
        const std::string ended = cancel("claim answer=0");
        EXPECT_TRUE(ended.find(" CANCELLED ") != ended.npos || ended == "NO_ERROR NONE ANSWERED 1") << ended;
    }
    // The end of the pool does the same to calls that are still out.
    XAVO_Call *started = start(METHOD, "hang");
    XAVO_pool_free(pool);
    pool = nullptr;
    EXPECT_EQ(finish(started), "UNKNOWN_ERROR CANCELLED NONE 1");
}

// Otherwise a worker that sends without end would delay a call beyond its deadline.
TEST_F(Companion, ReadsManyFramesInParts) {
    make_pool();
    XAVO_Answer answer;
    XAVO_Call *started = start(READ, "frames=16384 answer=0");
    int parts = 0;
    for (; XAVO_call_collect(started, &answer) == 0; ++parts) {
        pollfd ready = {XAVO_call_descriptor(started), POLLIN, 0};
        EXPECT_EQ(poll(&ready, 1, 10000), 1);
    }
    EXPECT_GE(parts, 8);
    XAVO_answer_free(&answer);
    XAVO_call_free(started);
}

// ---- Host programs in unusual states

// Runs a host in a new process, and returns its status: 0 if the host returns true.
int in_child(const std::function<bool()> &host) {
    const pid_t child = fork();
    if (child == 0) {
        alarm(30);
        const int status = host() ? 0 : 1;
        SANITIZED ? _exit(status) : exit(status); // without a leak check, or with coverage
    }
    int status = -1;
    waitpid(child, &status, 0);
    return status;
}

// Mask and dispositions of signals, file mode mask, environment, and how many timers there are.
std::string state_of_process() {
    std::istringstream status(read_file("/proc/self/status"));
    std::string state = read_file("/proc/self/timers");
    for (std::string line; std::getline(status, line);)
        if ((line.rfind("Sig", 0) == 0 && line[3] != 'Q') || line.rfind("Umask", 0) == 0) // not SigQ
            state += line + "\n";
    for (char **variable = environ; *variable != nullptr; ++variable)
        state += *variable;
    return state;
}

// Whether there is a descriptor of the library's with these flags.
bool has_descriptor(int flags) {
    for (int number = 3; number < 1024; ++number)
        if (fcntl(number, F_GETFD) == flags && fcntl(number, F_GETSIG) != 0)
            return true;
    return false;
}

#ifdef SYS_mmap2
constexpr long MAP_CALL = SYS_mmap2;
#else
constexpr long MAP_CALL = SYS_mmap;
#endif

int children_seen;

bool is_in_heap(const char *text) {
    const std::string maps = read_file("/proc/self/maps");
    char *end;
    const auto from = strtoul(maps.c_str() + maps.rfind('\n', maps.find("[heap]")) + 1, &end, 16);
    const auto size = strtoul(end + 1, nullptr, 16) - from;
    return maps.find("[heap]") != maps.npos &&
           memmem(reinterpret_cast<const void *>(from), size, text, strlen(text)) != nullptr;
}

TEST_F(Companion, LeavesItsHostAlone) {
    if (*EMULATOR != '\0')
        GTEST_SKIP() << "an emulator makes processes that the host sees";
    const auto works = [&] {
        return call(READ, "environment answer=0", 5000) == "NO_ERROR NONE ANSWERED 1" &&
               call(METHOD, "claim answer=0", 5000) == "NO_ERROR NONE ANSWERED 1";
    };
    const auto refused = [&](int error) {
        XAVO_Answer answer;
        XAVO_pool_prestart(pool, 2, 0, &answer);
        const std::string words = std::string(strerror(error)) + ": " + options.worker_path;
        return answer.message == words && answer.status == error &&
               take(&answer).find("UNABLE_TO_OPEN_CONNECTION NO_WORKER NONE") == 0;
    };
    const auto refused_by = [&](__rlimit_resource resource, rlim_t most, int error) {
        rlimit before;
        getrlimit(resource, &before);
        const rlimit limit = {most, before.rlim_max};
        setrlimit(resource, &limit);
        const bool as_expected = refused(error);
        return setrlimit(resource, &before) == 0 && as_expected;
    };
    // A worker that was started before the restrictions serves; a second one cannot be started.
    const auto only_first_works = [&](int error) {
        XAVO_Call *out = start(READ, "sleep=100 answer=0");
        const bool none = refused(error), answered = finish(out) == "NO_ERROR NONE ANSWERED 1";
        return none && answered && works();
    };
    const auto really_works = [&] { // with the worker that is installed
        options.worker_path = XAVO_WORKER;
        make_pool();
        XAVO_Answer answer;
        XAVO_list_jobs(pool, 0, &answer);
        return answer.job_count == 3 && take(&answer) == "NO_ERROR NONE ANSWERED 1";
    };
    const auto has_rights = [](int spaces) { // those of root, here or in a user namespace
        return (geteuid() == 0 && unshare(spaces) == 0) || unshare(spaces | CLONE_NEWUSER) == 0;
    };
    const auto no_child = [] { return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; };
    std::map<std::string, std::function<bool()>> hosts;
    hosts["no child, no SIGCHLD"] = [&] {
        signal(SIGCHLD, [](int) { ++children_seen; });
        return works() && no_child() && call(READ, "crash", 0) != "" && no_child() && children_seen == 0;
    };
    hosts["ignored SIGCHLD"] = [&] { return signal(SIGCHLD, SIG_IGN) != SIG_ERR && works(); };
    hosts["a thread that reaps everything"] = [&] {
        std::thread([] {
            for (;;)
                if (waitpid(-1, nullptr, __WALL) < 0)
                    usleep(100);
        }).detach();
        for (int i = 0; i < 5; ++i)
            if (call(METHOD, "stage=3 crash", 5000) != "UNKNOWN_ERROR CRASHED NONE 1")
                return false;
        return works();
    };
    hosts["standard streams closed"] = [&] {
        for (int fd = 0; fd < 3; ++fd)
            close(fd);
        return works() && fcntl(0, F_GETFD) < 0 && fcntl(1, F_GETFD) < 0 && fcntl(2, F_GETFD) < 0;
    };
    hosts["descriptors closed behind its back, and used again"] = [&] {
        XAVO_Call *out = works() ? start(READ, "sleep=500") : nullptr; // ends by itself: its pidfd is lost
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        int timers[8];
        itimerspec time = {{}, {1000, 0}};
        for (int &timer : timers) {
            timer = timerfd_create(CLOCK_MONOTONIC, 0);
            timerfd_settime(timer, 0, &time, nullptr);
        }
        bool intact = works();
        XAVO_call_cancel(out);
        XAVO_call_free(out);
        XAVO_pool_free(pool);
        for (const int timer : timers)
            intact = intact && timerfd_gettime(timer, &time) == 0 && time.it_value.tv_sec > 900;
        return intact;
    };
    hosts["a child of fork"] = [&] {
        XAVO_Answer answer;
        const char *script = "sleep=100 answer=0";
        XAVO_Call *out = start(READ, script);
        const int status = in_child([&] {
            const bool none = call(READ, "answer=0", 0) == "UNABLE_TO_OPEN_CONNECTION NO_WORKER NONE 0" &&
                              XAVO_pool_prestart(pool, 1, 0, nullptr) == XAVO_UNABLE_TO_OPEN_CONNECTION &&
                              XAVO_call_collect(out, &answer) == 1 && answer.kind == XAVO_KIND_NO_WORKER;
            XAVO_call_cancel(out);
            XAVO_pool_free(pool);
            XAVO_call_free(out);
            return none && !is_in_heap(script);
        });
        return finish(out) == "NO_ERROR NONE ANSWERED 1" && status == 0 && works();
    };
    hosts["fork while another thread is inside"] = [&] {
        std::atomic<bool> over{false};
        std::thread inside([&] {
            while (!over)
                call(READ, "answer=5,1,1|answer=0", 0);
        });
        int failed = 0, left = 0;
        for (int i = 0; i < 30 && failed == 0; ++i) {
            usleep(2000);
            const int status = in_child([&] {
                XAVO_pool_free(pool);
                return !has_descriptor(FD_CLOEXEC);
            });
            left += status == 1 << 8 ? 1 : 0; // the rare case that it is not recorded yet
            failed += status != 0 && status != 1 << 8 ? 1 : 0;
        }
        over = true;
        inside.join();
        return failed == 0 && left < 2 && works();
    };
    hosts["a child that another thread forks while a worker starts, and that lives on"] = [&] {
        bool noticed = true;
        for (int i = 0; i < 10 && noticed; ++i) {
            make_pool();
            std::thread starter([&] { XAVO_pool_prestart(pool, 1, 0, nullptr); });
            usleep(static_cast<useconds_t>(i) * 100);
            const pid_t child = fork();
            if (child == 0)
                pause();
            starter.join();
            for (const bool blocks : {true, false})
                noticed =
                    noticed && call(METHOD, "stage=3 crash", 500, blocks) == "UNKNOWN_ERROR CRASHED NONE 1";
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        return noticed;
    };
    hosts["a thread that ends after it started a worker"] = [&] {
        std::thread(works).join();
        usleep(50000);
        return workers_left(journal) == 1 && works();
    };
    hosts["no program"] = [&] {
        options.worker_path = "/nonexistent/worker";
        make_pool();
        return refused(ENOENT);
    };
    hosts["a limit of processes"] = [&] {
        return (getuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0)) &&
               refused_by(RLIMIT_NPROC, 0, EAGAIN);
    };
    hosts["a limit of file sizes"] = [&] { return refused_by(RLIMIT_FSIZE, 0, EFBIG); };
    hosts["a limit of descriptors"] = [&] {
        const int next = dup(2);
        close(next);
        return refused_by(RLIMIT_NOFILE, static_cast<rlim_t>(next) + 3, EMFILE);
    };
    for (const long number : {SYS_memfd_create, SYS_clone, SYS_pidfd_open, SYS_execve, SYS_epoll_create1,
                              SYS_epoll_ctl, SYS_timerfd_create})
        hosts["a failure of system call " + std::to_string(number)] = [&, number] {
            const int before = open_descriptors();
            const bool forbidden = forbid({{number, ENOMEM}});
            const std::string ended = call(READ, "answer=0", 0, false);
            return forbidden && ended.find("UNABLE_TO_OPEN_CONNECTION NO_WORKER NONE") == 0 &&
                   open_descriptors() == before;
        };
    hosts["another root folder and user after a worker was started"] = [&] {
        if (!has_rights(0))
            return true;
        const bool started = XAVO_pool_prestart(pool, 1, 0, nullptr) == XAVO_NO_ERROR;
        const bool moved = chroot("/proc") == 0 && chdir("/") == 0 && setgid(65534) + setuid(65534) <= 0;
        return moved && started && only_first_works(ENOENT);
    };
    hosts["a filter of system calls after a worker was started"] = [&] {
        return XAVO_pool_prestart(pool, 1, 0, nullptr) == XAVO_NO_ERROR &&
               forbid({{SYS_clone, EPERM}, {SYS_execve, EPERM}, {SYS_openat, EPERM}, {SYS_socket, EPERM}}) &&
               only_first_works(EPERM);
    };
    hosts["no new privileges, no sockets but local ones, no memory to write and execute"] = [&] {
        return forbid({{SYS_memfd_create, EACCES, 1, 8, 0}, // which could be executed
                       {SYS_socket, EAFNOSUPPORT, 0, ~0U, AF_INET},
                       {SYS_socket, EAFNOSUPPORT, 0, ~0U, AF_NETLINK},
                       {MAP_CALL, EPERM, 2, PROT_WRITE | PROT_EXEC, PROT_WRITE | PROT_EXEC},
                       {SYS_mprotect, EPERM, 2, PROT_EXEC, PROT_EXEC}}) &&
               works() && really_works();
    };
    hosts["a kernel without pidfd and close_range"] = [&] {
        return forbid({{SYS_pidfd_open, ENOSYS},
                       {SYS_close_range, ENOSYS},
                       {SYS_memfd_create, EINVAL, 1, 8, 8}}) &&
               really_works();
    };
    hosts["no /proc, and files that can only be read"] = [&] {
        if (SANITIZED || !has_rights(CLONE_NEWNS)) // a sanitizer needs /proc
            return true;
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        return mount("none", "/proc", "tmpfs", 0, nullptr) == 0 &&
               mount("none", "/", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0 &&
               really_works() && forbid({{SYS_close_range, ENOSYS}}) && really_works();
    };
#ifndef __SANITIZE_ADDRESS__ // it reports false errors after a cancellation
    hosts["a thread that is cancelled while it waits"] = [&] {
        pthread_t thread;
        const auto wait = [](void *of) -> void * {
            XAVO_WaitOptions forever = {};
            forever.deadline_ms = XAVO_WAIT_FOREVER;
            XAVO_WaitResult result;
            pthread_cleanup_push([](void *kept) { XAVO_wait_free(static_cast<XAVO_WaitResult *>(kept)); },
                                 &result);
            XAVO_wait_for_job(static_cast<XAVO_Pool *>(of), "answer=0", &forever, &result);
            pthread_cleanup_pop(1);
            return nullptr;
        };
        void *ended = nullptr;
        if (pthread_create(&thread, nullptr, wait, pool) == 0) {
            while (journalled().empty())
                usleep(1000);
            pthread_cancel(thread);
            pthread_join(thread, &ended);
        }
        return ended == PTHREAD_CANCELED && works();
    };
#endif
    hosts["a timer that interrupts"] = [&] {
        struct sigaction action = {};
        action.sa_handler = [](int) {};
        sigaction(SIGALRM, &action, nullptr);
        const itimerval often = {{0, 500}, {0, 500}};
        setitimer(ITIMER_REAL, &often, nullptr);
        int worked = 0;
        while (worked < 20 && call(METHOD, "sleep=5 claim answer=0", 5000) == "NO_ERROR NONE ANSWERED 1")
            ++worked;
        return worked == 20;
    };
    hosts["a worker that dies while it is idle"] = [&] {
        for (int i = 0; i < 3; ++i) {
            if (call(METHOD, "claim answer=0 crash", 5000) != "NO_ERROR NONE ANSWERED 1")
                return false;
            usleep(50000);
        }
        return works(); // SIGPIPE would end this process
    };
    hosts["all signals but one blocked, and state that is to stay as it is"] = [&] {
        sigset_t blocked;
        sigfillset(&blocked);
        sigdelset(&blocked, SIGURG); // a start blocks all signals for a while
        sigprocmask(SIG_SETMASK, &blocked, nullptr);
        const std::string before = state_of_process();
        return works() && !has_descriptor(0) && state_of_process() == before;
    };
    hosts["no memory of the environment"] = [&] { return clearenv() == 0 && works(); };
    for (const auto &[name, host] : hosts) {
        ASSERT_EQ(truncate(journal.c_str(), 0), 0);
        ASSERT_EQ(chmod(journal.c_str(), 0666), 0);
        EXPECT_EQ(in_child([&, run = &host] {
                      make_pool();
                      return (*run)();
                  }),
                  0)
            << name;
    }
}

TEST_F(Companion, ServesManyThreadsAndManyCallsOfOne) {
    options.workers = 64;
    make_pool();
    std::vector<XAVO_Call *> calls;
    for (int i = 0; i < 64; ++i)
        calls.push_back(start(READ, "sleep=50 answer=0"));
    for (XAVO_Call *call : calls) {
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(finish(call, "JID_1"), "NO_ERROR NONE ANSWERED 1");
    }
    options.workers = 4;
    make_pool();
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i)
        threads.emplace_back([&] {
            for (int n = 0; n < 20; ++n)
                EXPECT_EQ(call(METHOD, n % 10 == 9 ? "stage=3 claim crash" : "claim answer=0", 20000),
                          n % 10 == 9 ? "UNKNOWN_ERROR CRASHED UNKNOWN 1" : "NO_ERROR NONE ANSWERED 1");
        });
    for (std::thread &thread : threads)
        thread.join();
}

TEST_F(Companion, EndsAWorkerThatWasGivenASecret) {
    make_pool();
    XAVO_Request made = request(XAVO_OP_INSTALL_FROM_URI, "claim answer=0", 0);
    for (const char *uri :
         {"http://host/a", "http://user:secret@host/a", "user:secr/et@host", "http://host/a"}) {
        made.uri = uri;
        XAVO_Answer answer;
        EXPECT_EQ(XAVO_call(pool, &made, &answer), XAVO_NO_ERROR);
        XAVO_answer_free(&answer);
        const int expected = strchr(uri, '@') != nullptr ? 0 : 1;
        EXPECT_EQ(wait_for_workers(journal, expected), expected) << uri;
    }
}

} // namespace
