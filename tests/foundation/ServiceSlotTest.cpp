/*
 * Checks ServiceSlot, a base that gives each interface deriving from it one static slot.
 * setSharedInstance fills the slot, and sharedInstance and filledInstance read it. Destroying the
 * registered object empties the slot again, after which filledInstance answers null. In a
 * checked-wiring build, reading an empty slot through sharedInstance stops with the interface's
 * name, which interfaceName takes from a signature.
 */
#include "foundation/ServiceSlot.h"

#include <gtest/gtest.h>

namespace {
// Greeter passes itself as the template argument, so it gets a slot of its own.
struct Greeter : ServiceSlot<Greeter> {
    virtual ~Greeter() = default;
    virtual int greet() = 0;
};
struct Hello final : Greeter {
    int greet() override { return 1; }
};
} // namespace

TEST(ServiceSlot, AnswersTheRegisteredImplementationWhileItLives) {
    {
        Hello hello;
        Greeter::setSharedInstance(&hello);
        EXPECT_TRUE(Greeter::isFilled());
        EXPECT_EQ(Greeter::sharedInstance()->greet(), 1);
        EXPECT_EQ(Greeter::filledInstance(), &hello);
    }
    EXPECT_FALSE(Greeter::isFilled()) << "the registration goes with the implementation";
    // A collaborator the program may lack is asked for without a wiring fault.
    EXPECT_EQ(Greeter::filledInstance(), nullptr);
}

// interfaceName returns the text after "Interface = " up to "]" or ";", and returns the whole
// string when there is no such part.
TEST(ServiceSlot, NamesTheInterfaceOfTheSlotThatWasRead) {
    const struct {
        const char *signature;
        const char *name;
    } cases[] = {
        {"static Interface* ServiceSlot<Interface>::sharedInstance() [with Interface = CallPrompt]",
         "CallPrompt"},
        {"static Interface *ServiceSlot<CallPrompt>::sharedInstance() [Interface = CallPrompt]",
         "CallPrompt"},
        {"static Interface* ServiceSlot<Interface>::sharedInstance() [with Interface = {anonymous}::Greeter; "
         "X = int]",
         "{anonymous}::Greeter"},
        {"no template here", "no template here"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.signature);
        EXPECT_EQ(serviceslot::interfaceName(c.signature), c.name);
    }
}

#ifdef ORVO_CHECKED_WIRING
TEST(ServiceSlotDeathTest, ReadingASlotNothingFilledStopsWithTheInterfacesName) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The read can only fail on an empty slot, so this guards that precondition before expecting
    // the stop.
    ASSERT_FALSE(Greeter::isFilled());
    EXPECT_DEATH(Greeter::sharedInstance(), "Nothing fills the .*Greeter slot");
}
#endif
