// Random generators: the Mersenne Twister against an independent MT19937, seeding, the
// interface's ranges and limits, the plain generator, and the pool's draws and refills.
#include "basic/Assert.h"
#include "basic/Random.h"
#include "platform/Plat_Random.h"
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sstream>

namespace
{
// A generator whose raw values are scripted, to pin down the interface's arithmetic.
class CScriptedRandom : public CRandom
{
public:
    CScriptedRandom(ui32x _uiMax, std::vector<ui32x> _oRaw) : m_uiMax(_uiMax), m_oRaw(std::move(_oRaw)) {}
    // Hands out the scripted values in turn and starts over at the end, so a one-element script
    // gives a constant. The script must not be empty, because its size is the divisor.
    ui32x m_fn_uiRandRaw() override { return m_oRaw[m_uiNext++ % m_oRaw.size()]; }
    ui32x m_fn_uiGetMax() override { return m_uiMax; }
    ui32x m_uiMax;
    std::vector<ui32x> m_oRaw;
    size_t m_uiNext = 0;
};

// The standard library's MT19937 put into the state that the odd multiplier chain seeds.
std::mt19937 fn_oReferenceTwister(ui32x _uiSeed)
{
    // The standard class seeds itself with another recurrence, so the state is written as text and
    // read in through operator>>. The chain starts at the seed with its lowest bit set, and each
    // word is the previous one times 69069, modulo 2 to the 32nd.
    std::stringstream oState;
    ui32x uiWord = _uiSeed | 1u;
    for (int i = 0; i < 624; ++i, uiWord *= 69069u)
        oState << uiWord << ' ';
    oState << 624; // ignored by some libraries, harmless for others
    std::mt19937 oTwister;
    oState >> oTwister;
    return oTwister;
}
} // namespace

TEST(RandomUnique, OutputsMatchAnIndependentTwisterOverSeveralReloads)
{
    const ui32x a_uiSeeds[] = {1, 4357, 0xFFFFFFFFu, 123456789};
    for (ui32x uiSeed : a_uiSeeds)
    {
        CRandomUnique oRandom(uiSeed);
        std::mt19937 oReference = fn_oReferenceTwister(uiSeed);
        // The state holds 624 words, so 2000 outputs run through it three times and into a fourth.
        for (int i = 0; i < 2000; ++i)
        {
            ui32x uiExpected = oReference();
            // Both calls advance the same sequence by one step. m_fn_uiNextOutput gives the full
            // 32 bits, m_fn_uiRandRaw only the upper 24, hence the shift by 8. Alternating them
            // would expose a call that skips or repeats an output.
            if (i % 2)
                ASSERT_EQ(oRandom.m_fn_uiNextOutput(), uiExpected) << uiSeed << " #" << i;
            else
                ASSERT_EQ(oRandom.m_fn_uiRandRaw(), uiExpected >> 8) << uiSeed << " #" << i;
        }
    }
}

TEST(RandomUnique, EqualSeedsGiveEqualSequencesWhateverOthersDo)
{
    // Seeds 4 and 5 give the same sequence because the lowest bit is forced to 1: 4 | 1 is 5.
    CRandomUnique oFour(4), oFive(5), oOther(4);
    // Without an argument the generator behaves as if seeded with 1, as the comparison with oOne
    // shows.
    CRandomUnique oDefault;
    CRandomUnique oOne(1);
    for (int i = 0; i < 1000; ++i)
    {
        oOther.m_fn_uiRandRaw(); // interleaved draws of another generator change nothing
        fn_poGetRandom()->m_fn_uiRandRaw();
        ui32x uiFour = oFour.m_fn_uiRandRaw();
        ASSERT_EQ(uiFour, oFive.m_fn_uiRandRaw());
        ASSERT_EQ(oDefault.m_fn_uiRandRaw(), oOne.m_fn_uiRandRaw());
        ASSERT_LE(uiFour, 0xFFFFFFu);
    }
    EXPECT_EQ(oFive.m_fn_uiGetSeed(), 5u);
    EXPECT_EQ(oFive.m_fn_uiGetMax(), 0xFFFFFFu);
    // Reseeding starts the sequence again.
    CRandomUnique oFresh(77);
    ui32x uiFirst = oFresh.m_fn_uiRandRaw();
    oFresh.m_fn_uiRandRaw();
    oFresh.m_fn_vSetSeed(77);
    EXPECT_EQ(oFresh.m_fn_uiRandRaw(), uiFirst);
}

TEST(RandomUnique, RangesStayWithinTheirBounds)
{
    CRandomUnique oRandom(2024);
    std::set<i32x> oSeen;
    for (int i = 0; i < 3000; ++i)
    {
        ui32x uiValue = oRandom.m_fn_uiRand(9);
        ASSERT_LE(uiValue, 9u);
        i32x iValue = oRandom.m_fn_iRandRange(-3, 3);
        ASSERT_GE(iValue, -3);
        ASSERT_LE(iValue, 3);
        oSeen.insert(iValue);
        // The bounds are given in reverse on purpose; the result must still lie between 2 and 5.
        f32x fValue = oRandom.m_fn_fRandRange(5.0f, 2.0f);
        ASSERT_GE(fValue, 2.0f);
        ASSERT_LE(fValue, 5.0f);
        f32x fUnit = oRandom.m_fn_fRand01();
        ASSERT_GE(fUnit, 0.0f);
        ASSERT_LE(fUnit, 1.0f);
    }
    // Both ends belong to the range, so -3 to 3 has 7 values. The seed is fixed, which makes the
    // outcome the same on every run.
    EXPECT_EQ(oSeen.size(), 7u);
    EXPECT_EQ(oRandom.m_fn_iRandRange(8, 8), 8);
}

TEST(RandomInterface, ArithmeticOverScriptedRawValues)
{
    // A raw value equal to the maximum gives the upper end of each float range. The integer draws
    // take a remainder over the inclusive count: 100 % 8 is 4, and -10 + 100 % 21 is 6.
    CScriptedRandom oMax(100, {100});
    EXPECT_EQ(oMax.m_fn_fRand01(), 1.0f);
    EXPECT_EQ(oMax.m_fn_uiRand(7), 100u % 8);
    EXPECT_EQ(oMax.m_fn_iRandRange(-10, 10), -10 + (i32x)(100 % 21));
    EXPECT_EQ(oMax.m_fn_fRandRange(2.0f, 4.0f), 4.0f);
    // Reversed bounds are put in order first, so the full fraction 1 gives 4. Without that, 4 + 1
    // * (2 - 4) would give 2.
    EXPECT_EQ(oMax.m_fn_fRandRange(4.0f, 2.0f), 4.0f);
    CScriptedRandom oQuarter(100, {25});
    EXPECT_EQ(oQuarter.m_fn_fRandRange(0.0f, 8.0f), 2.0f);
    // The widest integer interval is refused rather than overflowing.
    EXPECT_EQ(oMax.m_fn_uiRand(0xFFFFFFFFu), 0u);
    // This interval has 2 to the 32nd values, a count that wraps to 0 in 32 bits and could not
    // serve as a divisor. The lower bound is returned instead.
    EXPECT_EQ(oMax.m_fn_iRandRange(INT32_MIN, INT32_MAX), INT32_MIN);
    // A maximum of 0 would make the fraction a division by zero; the answer is 0.
    CScriptedRandom oNoMax(0, {5});
    EXPECT_EQ(oNoMax.m_fn_fRand01(), 0.0f);
}

TEST(RandomPlain, UsesTheSharedRuntimeGeneratorAndSeedWord)
{
    CRandom oPlain(1);
    EXPECT_EQ(oPlain.m_fn_uiGetSeed(), 1u);
    const ui32x a_uiExpected[] = {41, 18467, 6334, 26500};
    for (ui32x uiExpected : a_uiExpected)
        EXPECT_EQ(oPlain.m_fn_uiRandRaw(), uiExpected);
    // The seed word is shared by the plain generators. oOther, built without a seed, takes 99
    // over, and oPlain reports 99 as well although it was built with 1.
    fn_vRandSeed(99);
    CRandom oOther;
    EXPECT_EQ(oOther.m_fn_uiGetSeed(), 99u);
    EXPECT_EQ(oPlain.m_fn_uiGetSeed(), 99u);
    EXPECT_EQ(oPlain.m_fn_uiGetMax(), 0x7FFFu);
    // The raw value is at most 0x7FFF, so the remainder over 1000001 leaves it unchanged and most
    // of the requested range is never reached.
    for (int i = 0; i < 2000; ++i)
        ASSERT_LE(oPlain.m_fn_uiRand(1000000), 0x7FFFu);
}

TEST(RandomPool, DrawsEveryValueOncePerRefill)
{
    CRandomUnique oRandom(9);
    CRandomPool oPool(&oRandom);
    // Setting the interval already fills the pool, which is why the first round reports no refill.
    oPool.m_fn_vSetInterval(1, 10);
    for (int iRound = 0; iRound < 3; ++iRound)
    {
        std::set<i32x> oDrawn;
        for (int i = 0; i < 10; ++i)
        {
            i32x iRefilled = -1;
            i32x iValue = oPool.m_fn_iDraw(&iRefilled);
            // The pool refills on the first draw after it ran empty, not on the draw that empties
            // it. That is the first draw of rounds 1 and 2. Starting iRefilled at -1 shows that a
            // draw without a refill writes a 0.
            EXPECT_EQ(iRefilled, (iRound > 0 && i == 0) ? 1 : 0);
            EXPECT_GE(iValue, 1);
            EXPECT_LE(iValue, 10);
            oDrawn.insert(iValue);
        }
        EXPECT_EQ(oDrawn.size(), 10u);
        EXPECT_EQ(oPool.m_fn_iGetRemaining(), 0);
    }
}

TEST(RandomPool, WithoutGeneratorDrawsInAFixedOrder)
{
    CRandomPool oPool(nullptr);
    oPool.m_fn_vSetInterval(3, 6);
    std::vector<i32x> oDrawn;
    for (int i = 0; i < 4; ++i)
        oDrawn.push_back(oPool.m_fn_iDraw(nullptr));
    // The order is that of drawing the first slot each time and moving the last value into it: 3 4
    // 5 6 gives 3 and leaves 6 4 5, then 6 and 5 4, then 5, then 4.
    EXPECT_EQ(oDrawn, (std::vector<i32x>{3, 6, 5, 4}));
}

TEST(RandomPool, EmptyOrOversizedIntervalDrawsZero)
{
    struct
    {
        // Two reversed intervals, which hold no values, and the full 32-bit range, whose count
        // does not fit in 32 bits.
        i32x m_iMin, m_iMax;
    } a_oCases[] = {{5, 4}, {INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}};
    CRandomUnique oRandom(3);
    for (const auto &roCase : a_oCases)
    {
        CRandomPool oPool(&oRandom);
        oPool.m_fn_vSetInterval(roCase.m_iMin, roCase.m_iMax);
        i32x iRefilled = 0;
        EXPECT_EQ(oPool.m_fn_iDraw(&iRefilled), 0);
        // The pool stays empty, so the draw attempts a refill and reports it even though it brings
        // no value.
        EXPECT_EQ(iRefilled, 1);
    }
    CRandomPool oUnset(&oRandom);
    EXPECT_EQ(oUnset.m_fn_iDraw(nullptr), 0);
}
