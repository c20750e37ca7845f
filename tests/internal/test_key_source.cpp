// The getrandom road of the sets' keys (Linux C libraries without
// arc4random_buf, and the Python wheel, which takes it to load on old glibc)
// when the system call misbehaves. In a child process a seccomp filter traps
// every getrandom call and a SIGSYS handler answers it from a script: an
// interrupted call (EINTR) must be made again, a short read continued where
// it stopped, and a failure (ENOSYS as on kernels before 3.17, EPERM as in a
// sandbox, a call that returns nothing, a failure after some bytes) must
// leave the set without a key and still right: every string kept once, in
// order, every repeat found, and the feed's document the same as the one
// this process makes with a key. Without a key the hash is public: strings
// made to share one slot of it must move the set into its tree (with a key
// they share nothing).
#define TALVO_KEY_GETRANDOM 1
#include "talvo.cpp"

#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

namespace key_source_test {

#if defined(__x86_64__)
#define KS_ARCH AUDIT_ARCH_X86_64
#define KS_ARG0(uc) ((uc)->uc_mcontext.gregs[REG_RDI])
#define KS_ARG1(uc) ((uc)->uc_mcontext.gregs[REG_RSI])
#define KS_RET(uc) ((uc)->uc_mcontext.gregs[REG_RAX])
#elif defined(__i386__)
#define KS_ARCH AUDIT_ARCH_I386
#define KS_ARG0(uc) ((uc)->uc_mcontext.gregs[REG_EBX])
#define KS_ARG1(uc) ((uc)->uc_mcontext.gregs[REG_ECX])
#define KS_RET(uc) ((uc)->uc_mcontext.gregs[REG_EAX])
#endif
// Elsewhere (arm64 and the rest run here only under qemu-user, whose fork of
// this process does not come back and which keeps seccomp to itself) the
// cases are skipped.

// The answers of the trapped calls, in order; the last one repeats. A
// positive answer is a read of at most that many bytes, filled with the
// counting bytes 0x40, 0x41, ... (so the key shows where each piece went);
// a negative one is that error.
struct Script {
    const char *name;
    std::vector<long> answers;
    bool keyed;  // the set must end up with a key
    int calls;   // getrandom calls the first key takes
};

void PrintTo(const Script &s, std::ostream *os) { *os << s.name; }

static long g_answers[16];
static int g_nanswers;
static volatile int g_calls;
static unsigned char g_next_byte;

#ifdef KS_ARCH
static void on_sigsys(int, siginfo_t *, void *ctx) {
    ucontext_t *uc = (ucontext_t *)ctx;
    unsigned char *buf = (unsigned char *)(uintptr_t)KS_ARG0(uc);
    size_t len = (size_t)KS_ARG1(uc);
    int k = g_calls < g_nanswers ? g_calls : g_nanswers - 1;
    long r = g_answers[k];
    if (r > 0) {
        if ((size_t)r > len) r = (long)len;
        for (long i = 0; i < r; i++) buf[i] = g_next_byte++;
    }
    g_calls = g_calls + 1;
    KS_RET(uc) = r;
}

static bool trap_getrandom() {
    struct sigaction sa = {};
    sa.sa_sigaction = on_sigsys;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    if (sigaction(SIGSYS, &sa, nullptr) != 0) return false;
    struct sock_filter f[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, KS_ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog prog = {(unsigned short)(sizeof f / sizeof f[0]), f};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}
#endif

// A feed whose stream URLs repeat (every fifth item repeats the one four
// before it),
// long enough for the track set to outgrow its linear search.
std::string duplicate_feed() {
    std::string feed = "<rss><channel><title>keys</title>";
    for (int i = 0; i < 60; i++) {
        int id = i % 5 == 4 ? i - 4 : i;
        feed += "<item><title>t" + std::to_string(i) +
                "</title><enclosure url=\"https://h.example/e" + std::to_string(id) +
                ".mp3\"/></item>";
    }
    return feed + "</channel></rss>";
}

std::string parse(const std::string &feed) {
    char *out = talvo_parse_feed_json(feed.data(), feed.size(), nullptr);
    std::string s = out ? out : "(null)";
    talvo_free(out);
    return s;
}

// 200 stream URLs whose hashes under the fixed key of a set without one
// agree in their low 12 bits: one home slot in every table of up to 4,096
// slots. Made once, before any child runs.
const std::vector<std::string> &colliding() {
    static const std::vector<std::string> v = [] {
        std::vector<std::string> out;
        sip_memo_t memo = {};
        for (unsigned i = 0; out.size() < 200; i++) {
            std::string u = "https://h.example/f" + std::to_string(i) + ".mp3";
            if ((sip_hash13_memo(&memo, 0, 0, u.data(), u.size()) & 4095) == 0) out.push_back(u);
        }
        return out;
    }();
    return v;
}

struct Report {
    int trapped;  // 0: the filter could not be set up or never fired
    int keyed;    // the set's keyed field after the first key
    int has_table;
    int list_ok;     // every string kept once, in order, every repeat found
    int flood_tree;  // the set of colliding strings moved into its tree
    int flood_ok;    // and kept each of them once, in order, every repeat found
    int calls;       // getrandom calls the first key took
    unsigned char key[16];
};

// In the child: the set of 40 strings with the calls scripted, then the
// feed's document; both written to fd.
void child(const Script &sc, int fd) {
    alarm(30);  // a key drawing that never ends ends the child
    Report r = {};
#ifdef KS_ARCH
    g_nanswers = (int)sc.answers.size();
    for (int i = 0; i < g_nanswers; i++) g_answers[i] = sc.answers[i];
    g_next_byte = 0x40;
    if (trap_getrandom()) {
        std::vector<std::string> keys;
        for (int i = 0; i < 40; i++) keys.push_back("https://h.example/k" + std::to_string(i));
        oset_t s = {};
        bool ok = true;
        for (const std::string &k : keys) {
            ok = ok && oset_insert(&s, k.data(), k.size()) == kSetAdded;
            std::string again = k;
            ok = ok && oset_insert(&s, again.data(), again.size()) == kSetPresent;
        }
        ok = ok && s.count == keys.size();
        for (size_t i = 0; ok && i < keys.size(); i++) ok = s.items[i].p == keys[i].data();
        r.calls = g_calls;
        r.trapped = g_calls > 0;
        r.keyed = s.keyed;
        r.has_table = s.slots != nullptr;
        r.list_ok = ok;
        memcpy(r.key, s.key, sizeof r.key);
        oset_free(&s);

        oset_t f = {};
        const std::vector<std::string> &flood = colliding();
        ok = true;
        for (const std::string &k : flood) {
            ok = ok && oset_insert(&f, k.data(), k.size()) == kSetAdded;
            std::string again = k;
            ok = ok && oset_insert(&f, again.data(), again.size()) == kSetPresent;
        }
        for (size_t i = 0; ok && i < flood.size(); i++) ok = f.items[i].p == flood[i].data();
        r.flood_tree = f.tree;
        r.flood_ok = ok && f.count == flood.size();
        oset_free(&f);
    }
#else
    (void)sc;
#endif
    std::string doc = parse(duplicate_feed());
    if (write(fd, &r, sizeof r) != (ssize_t)sizeof r) _exit(2);
    if (write(fd, doc.data(), doc.size()) != (ssize_t)doc.size()) _exit(2);
    _exit(0);
}

bool run_child(const Script &sc, Report *r, std::string *doc) {
    int p[2];
    if (pipe(p) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(p[0]);
        child(sc, p[1]);
    }
    close(p[1]);
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = read(p[0], buf, sizeof buf)) > 0) got.append(buf, (size_t)n);
    close(p[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    if (got.size() < sizeof *r) return false;
    memcpy(r, got.data(), sizeof *r);
    *doc = got.substr(sizeof *r);
    return true;
}

struct KeySource : ::testing::TestWithParam<Script> {};

TEST_P(KeySource, KeyDrawnAcrossInterruptionsOrSetLeftRightWithoutOne) {
    const Script &sc = GetParam();
#ifndef KS_ARCH
    GTEST_SKIP() << "the getrandom trap is written for x86-64 and i386 only";
#endif
    Report r;
    std::string doc;
    ASSERT_EQ(colliding().size(), 200u);
    ASSERT_TRUE(run_child(sc, &r, &doc)) << "the child process failed (or hung)";
    if (!r.trapped)
        GTEST_SKIP() << "no seccomp trap of getrandom here (a kernel without seccomp filters?)";
    EXPECT_EQ(r.calls, sc.calls);
    EXPECT_TRUE(r.list_ok) << "strings lost, doubled or reordered";
    EXPECT_TRUE(r.flood_ok) << "colliding strings lost, doubled or reordered";
    if (sc.keyed) {
        EXPECT_EQ(r.keyed, 1);
        EXPECT_TRUE(r.has_table);
        EXPECT_FALSE(r.flood_tree) << "strings that collide only without the key";
        // The pieces of the key sit one after the other, whatever the lengths
        // of the reads that brought them.
        for (int i = 0; i < 16; i++) EXPECT_EQ(r.key[i], 0x40 + i) << "key byte " << i;
    } else {
        EXPECT_EQ(r.keyed, -1);
        EXPECT_TRUE(r.flood_tree) << "a set without a key kept probing one slot";
    }
    std::string want = parse(duplicate_feed());
    EXPECT_EQ(doc, want) << "the document made without a working random source differs";
    EXPECT_NE(want.find("\"trackCount\":48"), std::string::npos) << want;
}

INSTANTIATE_TEST_SUITE_P(
    Getrandom, KeySource,
    ::testing::Values(
        Script{
            "WholeKeyAtOnce", {16},
             true, 1
},
        Script{"InterruptedThenShortReads", {-EINTR, -EINTR, 5, 3}, true, 7},
        Script{"OneByteAtATime", {1}, true, 16}, Script{"NoSuchCall", {-ENOSYS}, false, 1},
        Script{"RefusedBySandbox", {-EPERM}, false, 1}, Script{"ReturnsNothing", {0}, false, 1},
        Script{"FailsAfterSomeBytes", {7, -EPERM}, false, 2}),
    [](const ::testing::TestParamInfo<Script> &i) { return std::string(i.param.name); });

}  // namespace key_source_test
