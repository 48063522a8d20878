// The CPU wrapper's own behaviour: traps, ports, interrupts, halting,
// stopping, memory mapping and the instruction count.
#include <gtest/gtest.h>

#include "cpu_test_support.h"

namespace x86::test {
namespace {

TEST(Cpu, TrapCallsTheHookAndGoesOnAfterIt) {
    TestMachine m;
    // mov ax,1234h; trap 0021h; mov ax,5678h; trap 0022h
    m.load({0xB8, 0x34, 0x12, 0x0F, 0x0B, 0x21, 0x00, 0xB8, 0x78, 0x56, 0x0F, 0x0B, 0x22, 0x00});
    EXPECT_EQ(m.run_to_halt(), Stop::halted);
    EXPECT_EQ(m.log, (std::vector<std::string>{"trap 33 ax=4660", "trap 34 ax=22136"}));
    EXPECT_EQ(m.cpu.eip(), 15u);  // after the HLT
}

TEST(Cpu, RepeatedTrapRunsAgainUntilResumed) {
    TestMachine m;
    m.repeats = 2;
    m.load({0x0F, 0x0B, 0x07, 0x00, 0x40});  // trap 7; inc ax
    EXPECT_EQ(m.run_to_halt(), Stop::halted);
    EXPECT_EQ(m.log, (std::vector<std::string>{"trap 7 ax=0", "trap 7 ax=0", "trap 7 ax=0"}));
    EXPECT_EQ(m.cpu.reg(Reg::eax), 1u);
}

TEST(Cpu, InvalidOpcodeThatIsNoTrapGoesThroughVector6) {
    TestMachine m;
    // vector 6 -> 2000:0000, which holds mov bx,0BEEFh; hlt
    m.cpu.write16(6 * 4, 0x0000);
    m.cpu.write16(6 * 4 + 2, 0x2000);
    m.cpu.write8(0x20000, 0xBB);
    m.cpu.write16(0x20001, 0xBEEF);
    m.cpu.write8(0x20003, kHlt);
    m.load({0x0F, 0xFF});
    EXPECT_EQ(m.run_to_halt(), Stop::halted);
    EXPECT_EQ(m.cpu.reg(Reg::ebx), 0xBEEFu);
    EXPECT_TRUE(m.log.empty());
}

TEST(Cpu, PortAccessesKeepTheirWidth) {
    TestMachine m;
    m.in_value = 0xA5;
    // mov dx,3DAh; in al,dx; out dx,ax; mov eax,11223344h; out dx,eax; in ax,60h; out 20h,al
    m.load({0xBA, 0xDA, 0x03, 0xEC, 0xEF, 0x66, 0xB8, 0x44, 0x33, 0x22, 0x11, 0x66, 0xEF, 0xE5, 0x60, 0xE6, 0x20});
    m.run_to_halt();
    EXPECT_EQ(m.log, (std::vector<std::string>{"in 986/1", "out 986/2=165", "out 986/4=287454020", "in 96/2",
                                               "out 32/1=165"}));
}

TEST(Cpu, InterruptPushesFlagsAndReturnAddressAndEndsAHalt) {
    TestMachine m;
    m.cpu.set_seg(Seg::ss, 0x3000);
    m.cpu.set_reg(Reg::esp, 0x1000);
    // vector 8 -> 2000:0010: inc cx; iret
    m.cpu.write16(8 * 4, 0x0010);
    m.cpu.write16(8 * 4 + 2, 0x2000);
    m.cpu.write8(0x20010, 0x41);
    m.cpu.write8(0x20011, 0xCF);
    m.load({0xFB, kHlt, 0x42});  // sti; hlt; inc dx; (hlt)
    EXPECT_EQ(m.run_to_halt(), Stop::halted);
    EXPECT_EQ(m.run_to_halt(), Stop::halted) << "a halted CPU waits";
    ASSERT_TRUE(m.cpu.interrupts_enabled());
    m.cpu.interrupt(8);
    EXPECT_FALSE(m.cpu.interrupts_enabled()) << "the handler runs with IF clear";
    EXPECT_EQ(m.cpu.seg(Seg::cs), 0x2000);
    EXPECT_EQ(m.cpu.read16(0x31000 - 2), m.cpu.eflags() | kFlagInterrupt) << "FLAGS pushed first";
    EXPECT_EQ(m.cpu.read16(0x31000 - 4), kCodeSegment);
    EXPECT_EQ(m.cpu.read16(0x31000 - 6), 2u) << "returns after the HLT";
    EXPECT_EQ(m.run_to_halt(), Stop::halted);
    EXPECT_EQ(m.cpu.reg(Reg::ecx), 1u);
    EXPECT_EQ(m.cpu.reg(Reg::edx), 1u);
    EXPECT_TRUE(m.cpu.interrupts_enabled()) << "IRET restores IF";
    EXPECT_EQ(m.cpu.reg(Reg::esp), 0x1000u);
}

TEST(Cpu, StiHoldsInterruptsOffForOneMoreInstruction) {
    TestMachine m;
    // sti; inc ax; sti; inc bx; cli; sti (IF clear before each STI that shadows)
    m.load({0xFB, 0x40, 0xFB, 0x43, 0xFA, 0xFB});
    struct Step {
        bool enabled, shadow;
    };
    const Step steps[] = {
        {true, true},    // sti: IF set, the next instruction still runs first
        {true, false},   // inc ax
        {true, false},   // sti with IF already set: no shadow
        {true, false},   // inc bx
        {false, false},  // cli
        {true, true},    // sti
    };
    for (const Step& s : steps) {
        m.cpu.run(1);
        EXPECT_EQ(m.cpu.interrupts_enabled(), s.enabled) << m.cpu.eip();
        EXPECT_EQ(m.cpu.in_interrupt_shadow(), s.shadow) << m.cpu.eip();
        EXPECT_EQ(m.cpu.can_take_interrupt(), s.enabled && !s.shadow) << m.cpu.eip();
    }
    m.cpu.interrupt(8);
    EXPECT_FALSE(m.cpu.in_interrupt_shadow()) << "an interrupt taken ends it";
}

TEST(Cpu, StopFromAHookEndsTheRunAfterThatInstruction) {
    TestMachine m;
    m.stop_on_out = true;
    m.load({0xE6, 0x80, 0x40, 0x40});  // out 80h,al; inc ax; inc ax
    const uint64_t before = m.cpu.instructions();
    EXPECT_EQ(m.cpu.run(1000), Stop::stopped);
    EXPECT_EQ(m.cpu.instructions() - before, 1u);
    EXPECT_EQ(m.cpu.reg(Reg::eax), 0u);
    m.stop_on_out = false;
    EXPECT_EQ(m.cpu.run(1), Stop::limit);
    EXPECT_EQ(m.cpu.reg(Reg::eax), 1u);
}

TEST(Cpu, CountsInstructionsARepStringInstructionOnce) {
    TestMachine m;
    // mov cx,100; rep stosb; nop; nop
    m.load({0xB9, 0x64, 0x00, 0xF3, 0xAA, 0x90, 0x90});
    m.cpu.set_seg(Seg::es, 0x4000);
    const uint64_t before = m.cpu.instructions();
    EXPECT_EQ(m.cpu.run(4), Stop::limit);
    EXPECT_EQ(m.cpu.instructions() - before, 4u);
    EXPECT_EQ(m.cpu.reg(Reg::ecx), 0u);
    EXPECT_EQ(m.cpu.reg(Reg::edi), 100u);
}

TEST(Cpu, MappedPagesAreTheHostsMemoryAndUnmappedOnesReadAllOnes) {
    TestMachine m;
    static uint8_t text[0x8000];
    m.cpu.map(0xB8000, text, sizeof text);
    m.cpu.map(0xD0000, nullptr, 0x1000);
    // mov ax,0B800h; mov es,ax; mov word [es:0FFFh],4141h (across a page); mov ax,0D000h; mov ds,ax; mov bx,[0]
    m.load({0xB8, 0x00, 0xB8, 0x8E, 0xC0, 0x26, 0xC7, 0x06, 0xFF, 0x0F, 0x41,
            0x42, 0xB8, 0x00, 0xD0, 0x8E, 0xD8, 0x8B, 0x1E, 0x00, 0x00});
    m.run_to_halt();
    EXPECT_EQ(text[0xFFF], 0x41);
    EXPECT_EQ(text[0x1000], 0x42);
    EXPECT_EQ(m.cpu.memory()[0xB8FFF], 0) << "the RAM behind the window is untouched";
    EXPECT_EQ(m.cpu.reg(Reg::ebx), 0xFFFFu);
}

TEST(Cpu, AWordAtTheLastByteWrapsToAddressZero) {
    TestMachine m;
    m.cpu.memory()[0xFFFFF] = 0x34;
    m.cpu.memory()[0] = 0x12;
    // mov ax,0FFFFh; mov ds,ax; mov bx,[000Fh]  -> linear 0FFFFFh and 0
    m.load({0xB8, 0xFF, 0xFF, 0x8E, 0xD8, 0x8B, 0x1E, 0x0F, 0x00});
    m.run_to_halt();
    EXPECT_EQ(m.cpu.reg(Reg::ebx), 0x1234u);
}

TEST(Cpu, AnotherCpusWholeMemoryMappedIsTheOneBothUse) {
    TestMachine owner, helper;
    helper.cpu.map(0, owner.cpu.memory(), kMemoryBytes);
    owner.cpu.memory()[0x20000] = 0x5A;
    // mov ax,2000h; mov ds,ax; mov bl,[0]; mov byte [1],0A5h
    helper.load({0xB8, 0x00, 0x20, 0x8E, 0xD8, 0x8A, 0x1E, 0x00, 0x00, 0xC6, 0x06, 0x01, 0x00, 0xA5});
    helper.run_to_halt();
    EXPECT_EQ(helper.cpu.reg(Reg::ebx) & 0xFF, 0x5Au);
    EXPECT_EQ(owner.cpu.memory()[0x20001], 0xA5);
    EXPECT_EQ(helper.cpu.memory()[0x20001], 0) << "the helper's own RAM is out of the map";
}

TEST(Cpu, AddressesWrapAtOneMegabyte) {
    TestMachine m;
    // mov ax,0FFFFh; mov ds,ax; mov byte [0010h],77h  -> linear 100000h wraps to 0
    m.load({0xB8, 0xFF, 0xFF, 0x8E, 0xD8, 0xC6, 0x06, 0x10, 0x00, 0x77});
    m.run_to_halt();
    EXPECT_EQ(m.cpu.memory()[0], 0x77);
}

}  // namespace
}  // namespace x86::test
