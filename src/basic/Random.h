// Random generators with one interface: the C run-time generator, a Mersenne Twister with
// its own state, the program-wide generator, and a pool that draws without repetition.
#pragma once
#include "platform/Types.h"

class CRandom
{
public:
    CRandom() = default;
    explicit CRandom(ui32x _uiSeed);
    virtual ~CRandom() = default;

    // Integer in [0, max]; a maximum of 0xFFFFFFFF is refused (0).
    virtual ui32x m_fn_uiRand(ui32x _uiMax);
    virtual ui32x m_fn_uiRandRaw();
    // Float in [0, 1], both ends included.
    virtual f32x m_fn_fRand01();
    virtual i32x m_fn_iRandRange(i32x _iMin, i32x _iMax);
    virtual f32x m_fn_fRandRange(f32x _fMin, f32x _fMax);
    virtual void m_fn_vSetSeed(ui32x _uiSeed);
    virtual ui32x m_fn_uiGetMax();
    virtual ui32x m_fn_uiGetSeed();
    virtual void m_fn_vLogState(const char *_szFile, i32x _iLine, const char *_szLabel);
};

// MT19937 seeded with the odd multiplier chain (seed | 1, then × 69069); raw values are 24 bits.
class CRandomUnique : public CRandom
{
public:
    CRandomUnique();
    explicit CRandomUnique(ui32x _uiSeed);
    ~CRandomUnique() override;
    CRandomUnique(const CRandomUnique &) = delete;
    CRandomUnique &operator=(const CRandomUnique &) = delete;

    ui32x m_fn_uiRandRaw() override;
    void m_fn_vSetSeed(ui32x _uiSeed) override;
    ui32x m_fn_uiGetMax() override;
    ui32x m_fn_uiGetSeed() override;
    void m_fn_vLogState(const char *_szFile, i32x _iLine, const char *_szLabel) override;

    // The full 32-bit tempered output (the raw value is this shifted right by 8).
    ui32x m_fn_uiNextOutput();

private:
    void m_fn_vReload();

    ui32x m_uiSeed;
    ui32x *m_p_uiState;
    ui32x *m_p_uiNext;
    i32x m_iLeft;
    i32x m_iReload;
};

// Integers of [min, max], each drawn once before the pool refills.
class CRandomPool
{
public:
    explicit CRandomPool(CRandom *_poGenerator);
    ~CRandomPool();
    CRandomPool(const CRandomPool &) = delete;
    CRandomPool &operator=(const CRandomPool &) = delete;

    void m_fn_vSetInterval(i32x _iMin, i32x _iMax);
    // Sets *_piRefilled to 1 when this draw refilled the pool, else 0 (null is allowed).
    i32x m_fn_iDraw(i32x *_piRefilled);
    i32x m_fn_iGetRemaining() const { return m_iRemaining; }

private:
    CRandom *m_poGenerator;
    i32x *m_p_iValues;
    i32x m_iMax;
    i32x m_iMin;
    i32x m_iRemaining;
};

// The program-wide generator: a CRandomUnique seeded with the clock on first use.
CRandom *fn_poGetRandom();
// Stores the seed word shared by every plain generator and seeds the C run-time generator.
void fn_vRandSeed(ui32x _uiSeed);
