// The kernels: each mixes every result it computes into one checksum.
#include "cpu_kernels.h"

#include <cstddef>

namespace {

// FNV-1a over the four bytes of each value.
struct Mix {
    uint32_t h = 0x811C9DC5u;
    void add(uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 0x01000193u;
        }
    }
    void add64(uint64_t v) {
        add(static_cast<uint32_t>(v));
        add(static_cast<uint32_t>(v >> 32));
    }
};

// A value that depends on the seed and the step, so no result is folded at
// compile time (xorshift32).
uint32_t next(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Opaque to the optimiser: the count is a run-time value on both builds.
template <typename T>
T opaque(T v) {
    asm volatile("" : "+r"(v));
    return v;
}

// Every defined count of every width and signedness, left, right and rotated.
uint32_t shifts(uint32_t seed) {
    Mix m;
    uint32_t s = seed;
    for (int round = 0; round < 4; ++round) {
        const uint32_t v32 = next(s);
        const uint64_t v64 = uint64_t{next(s)} << 32 | next(s);
        for (unsigned c = 0; c < 8; ++c) {
            const unsigned n = opaque(c);
            const uint8_t b = static_cast<uint8_t>(v32);
            m.add(static_cast<uint32_t>(static_cast<uint8_t>(b << n) | static_cast<uint8_t>(b >> n) << 8) |
                  static_cast<uint32_t>(static_cast<uint8_t>(static_cast<int8_t>(b) >> n)) << 16);
        }
        for (unsigned c = 0; c < 16; ++c) {
            const unsigned n = opaque(c);
            const uint16_t w = static_cast<uint16_t>(v32 >> 8);
            m.add(static_cast<uint16_t>(w << n) | static_cast<uint32_t>(w >> n) << 16);
            m.add(static_cast<uint16_t>(static_cast<int16_t>(w) >> n));
        }
        for (unsigned c = 0; c < 32; ++c) {
            const unsigned n = opaque(c);
            m.add(v32 << n);
            m.add(v32 >> n);
            m.add(static_cast<uint32_t>(static_cast<int32_t>(v32) >> n));
            m.add(n ? (v32 << n | v32 >> (32 - n)) : v32);
        }
        for (unsigned c = 0; c < 64; ++c) {
            const unsigned n = opaque(c);
            m.add64(v64 << n);
            m.add64(v64 >> n);
            m.add64(static_cast<uint64_t>(static_cast<int64_t>(v64) >> n));
        }
    }
    return m.h;
}

// 64-bit arithmetic as g++ does it in 32-bit registers: carries, borrows,
// the 32 x 32 and 64 x 64 products, compares, negation; and the 386's own
// 32-bit divisions (64-bit division would need libgcc, which DOS code has not).
uint32_t arithmetic64(uint32_t seed) {
    Mix m;
    uint32_t s = seed;
    uint64_t acc = 1;
    for (int i = 0; i < 200; ++i) {
        const uint64_t a = uint64_t{next(s)} << 32 | next(s), b = uint64_t{next(s)} << 32 | next(s);
        m.add64(a + b);
        m.add64(a - b);
        m.add64(a * b);
        m.add64(uint64_t{static_cast<uint32_t>(a)} * static_cast<uint32_t>(b));
        m.add64(static_cast<uint64_t>(int64_t{static_cast<int32_t>(a)} * static_cast<int32_t>(b)));
        m.add(
            static_cast<uint32_t>((a < b) | (static_cast<int64_t>(a) < static_cast<int64_t>(b)) << 1 | (a == b) << 2));
        m.add64(-a);
        acc = acc * 6364136223846793005ull + (a ^ b);
        const uint32_t d = static_cast<uint32_t>(b) | 1;
        m.add(static_cast<uint32_t>(a) / d);
        m.add(static_cast<uint32_t>(a) % d);
        const int32_t sd = static_cast<int32_t>(d) == -1 ? 3 : static_cast<int32_t>(d);
        m.add(static_cast<uint32_t>(static_cast<int32_t>(a) / sd));
        m.add(static_cast<uint32_t>(static_cast<int32_t>(a) % sd));
    }
    m.add64(acc);
    return m.h;
}

// REP MOVSB forwards and, with DF set, backwards over an overlap; REP STOSW;
// REPNE SCASB and REPE CMPSB with the counts they leave.
uint32_t strings(uint32_t seed) {
    Mix m;
    uint32_t s = seed;
    uint8_t buffer[600];
    for (auto& b : buffer) b = static_cast<uint8_t>(next(s));
    {
        uint8_t* d = buffer + 300;
        const uint8_t* src = buffer;
        size_t n = 200;
        asm volatile("rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
        m.add(static_cast<uint32_t>(d - buffer) | static_cast<uint32_t>(src - buffer) << 16);
        m.add(static_cast<uint32_t>(n));
    }
    {
        // memmove's backward copy: 100 bytes up by 7, last byte first
        uint8_t* d = buffer + 107 + 99;
        const uint8_t* src = buffer + 100 + 99;
        size_t n = 100;
        asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
        m.add(static_cast<uint32_t>(d - buffer) | static_cast<uint32_t>(src - buffer) << 16);
    }
    {
        uint16_t* d = reinterpret_cast<uint16_t*>(buffer + 520);
        size_t n = 30;
        asm volatile("rep stosw" : "+D"(d), "+c"(n) : "a"(static_cast<uint16_t>(0x0720)) : "memory");
    }
    for (const uint8_t b : buffer) m.add(b);
    {
        const uint8_t* d = buffer;
        size_t n = sizeof buffer;
        asm volatile("repne scasb" : "+D"(d), "+c"(n) : "a"(buffer[450]) : "memory", "cc");
        m.add(static_cast<uint32_t>(d - buffer) | static_cast<uint32_t>(n) << 16);
    }
    {
        buffer[400 + 37] ^= 1;
        const uint8_t* a = buffer + 300;
        const uint8_t* b = buffer + 400;
        size_t n = 100;
        asm volatile("repe cmpsb" : "+D"(a), "+S"(b), "+c"(n) : : "memory", "cc");
        m.add(static_cast<uint32_t>(a - buffer) | static_cast<uint32_t>(n) << 16);
    }
    return m.h;
}

// Bytes written through FS at one segment and read back through GS at
// the same one and at another that overlaps it, offsets up to FFFFh.
uint32_t segment_overrides(uint32_t seed) {
    Mix m;
    uint32_t s = seed;
    for (int i = 0; i < 256; ++i) {
        const uint16_t offset = static_cast<uint16_t>(0xFF80 + i * 3);  // runs past FFFFh into 0
        far_write_fs(kFarSegment, offset, static_cast<uint8_t>(next(s)));
    }
    for (int i = 0; i < 256; ++i) {
        const uint16_t offset = static_cast<uint16_t>(0xFF80 + i * 3);
        // the same byte seen from 0x10 paragraphs up, 0x100 bytes lower
        if (offset >= 0x100) m.add(far_read_gs(kFarSegment + 0x10, static_cast<uint16_t>(offset - 0x100)));
        m.add(far_read_gs(kFarSegment, offset));
    }
    return m.h;
}

// Every general register live for many rounds (the DOS build takes timer
// ticks meanwhile, whose handler overwrites all it may): a result only
// when each of EAX..EBP came through every interrupt whole. The host build
// has R8D for EBP, which its compiler may need as the frame pointer.
#if defined(__x86_64__)
#define SEVENTH "%%r8d"
#define KEEP_SEVENTH ""
#define PUT_BACK_SEVENTH ""
#define COUNT_FROM(n) "movl $" #n ", %%r9d\n\t"
#define COUNT_DOWN "decl %%r9d\n\t"
#define COUNT_DONE ""
#define HELD_CLOBBERS "cc", "r8", "r9"
#else
// EBP is the frame pointer here and the count lies on the stack: nothing
// inside the loop is addressed through a register the loop changes.
#define SEVENTH "%%ebp"
#define KEEP_SEVENTH "pushl %%ebp\n\t"
#define PUT_BACK_SEVENTH "popl %%ebp\n\t"
#define COUNT_FROM(n) "pushl $" #n "\n\t"
#define COUNT_DOWN "decl (%%esp)\n\t"
#define COUNT_DONE "addl $4, %%esp\n\t"
#define HELD_CLOBBERS "cc", "memory"
#endif
uint32_t registers_held(uint32_t seed) {
    uint32_t a = seed, b = seed ^ 0x5A5A5A5Au, c = 0x01234567u, d = 0x89ABCDEFu, si = 0xF00DF00Du, di = 0x0BADBEEFu;
    asm volatile(KEEP_SEVENTH COUNT_FROM(400000) "movl $0x77777777, " SEVENTH
                                                 "\n"
                                                 "1:\n\t"
                                                 "addl %%ebx, %%eax\n\t"
                                                 "roll $5, %%eax\n\t"
                                                 "xorl %%eax, %%edx\n\t"
                                                 "addl %%edx, %%esi\n\t"
                                                 "rorl $3, %%esi\n\t"
                                                 "xorl %%esi, %%edi\n\t"
                                                 "addl %%edi, " SEVENTH
                                                 "\n\t"
                                                 "xorl " SEVENTH
                                                 ", %%ebx\n\t"
                                                 "addl %%ebx, %%ecx\n\t" COUNT_DOWN "jnz 1b\n\t" COUNT_DONE
                                                 "xorl " SEVENTH ", %%ecx\n\t" PUT_BACK_SEVENTH
                 : "+a"(a), "+b"(b), "+c"(c), "+d"(d), "+S"(si), "+D"(di)
                 :
                 : HELD_CLOBBERS);
    Mix m;
    const uint32_t held[] = {a, b, c, d, si, di};
    for (uint32_t v : held) m.add(v);
    return m.h;
}

}  // namespace

const CpuKernel kCpuKernels[] = {
    {"shifts", shifts},
    {"arithmetic64", arithmetic64},
    {"strings", strings},
    {"segment_overrides", segment_overrides},
    {"registers_held", registers_held},
};
const int kCpuKernelCount = sizeof kCpuKernels / sizeof kCpuKernels[0];
