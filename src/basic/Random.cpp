// Plain and Mersenne Twister generators, the program-wide generator and the drawing pool.
#include "basic/Random.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "platform/Plat_Random.h"
#include <ctime>
#include <new>

// Draws random numbers from two sources behind one set of virtual calls: the C run-time generator,
// whose state the plain CRandom objects share, and a Mersenne Twister with its own table of words.
// The range and float helpers are written once in CRandom and reach the source through the virtual
// raw draw and its maximum, so they serve both classes. The twister makes its words in blocks: a
// draw that finds none left renews the table first. CRandomPool keeps an array of integers and
// picks positions in it with raw draws from the generator it was given, which it does not delete.
enum
{
    RANDOM_C_iN = 624,
    RANDOM_C_iM = 397,
};
static const ui32x RANDOM_C_uiMatrix = 0x9908B0DFu;

// Shared by every plain generator, like the C run-time's own state.
static ui32x s_uiSeedWord = 1;

void fn_vRandSeed(ui32x _uiSeed)
{
    s_uiSeedWord = _uiSeed;
    Plat_fn_vSrand(_uiSeed);
}

CRandom::CRandom(ui32x _uiSeed)
{
    m_fn_vSetSeed(_uiSeed);
}

ui32x CRandom::m_fn_uiRand(ui32x _uiMax)
{
    ZV_ASSERT(_uiMax != 0xFFFFFFFFu, "Invalid random max");
    if (_uiMax == 0xFFFFFFFFu)
        return 0;
    return m_fn_uiRandRaw() % (_uiMax + 1);
}

ui32x CRandom::m_fn_uiRandRaw()
{
    return (ui32x)Plat_fn_iRand();
}

f32x CRandom::m_fn_fRand01()
{
    ui32x uiMax = m_fn_uiGetMax();
    ZV_ASSERT(uiMax != 0, "Invalid random max");
    if (uiMax == 0)
        return 0.0f;
    return (f32x)m_fn_uiRandRaw() / (f32x)uiMax;
}

i32x CRandom::m_fn_iRandRange(i32x _iMin, i32x _iMax)
{
    // Reversed bounds draw from the same interval.
    if (_iMax < _iMin)
    {
        i32x iSwap = _iMin;
        _iMin = _iMax;
        _iMax = iSwap;
    }
    // Unsigned arithmetic keeps a span wider than i32x from overflowing: for -2 to 3 the span is
    // 5, and a draw of 4 gives 0xFFFFFFFE + 4, which wraps to 2. The full i32x range has span
    // 0xFFFFFFFF, which m_fn_uiRand refuses.
    return (i32x)((ui32x)_iMin + m_fn_uiRand((ui32x)_iMax - (ui32x)_iMin));
}

f32x CRandom::m_fn_fRandRange(f32x _fMin, f32x _fMax)
{
    if (_fMax < _fMin)
        return m_fn_fRandRange(_fMax, _fMin);
    return _fMin + m_fn_fRand01() * (_fMax - _fMin);
}

void CRandom::m_fn_vSetSeed(ui32x _uiSeed)
{
    fn_vRandSeed(_uiSeed);
}

ui32x CRandom::m_fn_uiGetMax()
{
    return PLAT_RAND_MAX;
}

ui32x CRandom::m_fn_uiGetSeed()
{
    return s_uiSeedWord;
}

void CRandom::m_fn_vLogState(const char *, i32x, const char *)
{
}

CRandomUnique::CRandomUnique() : CRandomUnique(1)
{
}

CRandomUnique::CRandomUnique(ui32x _uiSeed)
    : m_uiSeed(0), m_p_uiState(new ui32x[RANDOM_C_iN + 1]), m_p_uiNext(nullptr), m_iLeft(0), m_iReload(1)
{
    m_fn_vSetSeed(_uiSeed);
}

CRandomUnique::~CRandomUnique()
{
    delete[] m_p_uiState;
}

void CRandomUnique::m_fn_vSetSeed(ui32x _uiSeed)
{
    m_uiSeed = _uiSeed;
    // No words are left, so the first draw takes the count to -1 and reloads before it reads the
    // table.
    m_iLeft = 0;
    m_iReload = 1;
    ui32x uiWord = _uiSeed | 1u;
    for (i32x i = 0; i < RANDOM_C_iN; ++i)
    {
        m_p_uiState[i] = uiWord;
        uiWord *= 69069u;
    }
    m_p_uiNext = m_p_uiState;
}

void CRandomUnique::m_fn_vReload()
{
    ui32x *p_uiState = m_p_uiState;
    for (i32x i = 0; i < RANDOM_C_iN; ++i)
    {
        ui32x uiMixed = (p_uiState[i] & 0x80000000u) | (p_uiState[(i + 1) % RANDOM_C_iN] & 0x7FFFFFFFu);
        // The renewal works in place and must run upwards: from i = 227 on, (i + 397) % 624 wraps
        // to 0 and up, so it reads words already renewed in this pass.
        p_uiState[i] = p_uiState[(i + RANDOM_C_iM) % RANDOM_C_iN] ^ (uiMixed >> 1) ^ ((uiMixed & 1u) ? RANDOM_C_uiMatrix : 0u);
    }
    // The draw that triggers the reload returns word 0 itself, so 623 words remain and the next
    // one is word 1.
    m_iLeft = RANDOM_C_iN - 1;
    m_p_uiNext = m_p_uiState + 1;
}

static ui32x s_fn_uiTemper(ui32x _uiWord)
{
    _uiWord ^= _uiWord >> 11;
    _uiWord ^= (_uiWord << 7) & 0x9D2C5680u;
    _uiWord ^= (_uiWord << 15) & 0xEFC60000u;
    return _uiWord ^ (_uiWord >> 18);
}

ui32x CRandomUnique::m_fn_uiNextOutput()
{
    if (--m_iLeft < 0)
    {
        m_fn_vReload();
        return s_fn_uiTemper(m_p_uiState[0]);
    }
    return s_fn_uiTemper(*m_p_uiNext++);
}

ui32x CRandomUnique::m_fn_uiRandRaw()
{
    return m_fn_uiNextOutput() >> 8;
}

ui32x CRandomUnique::m_fn_uiGetMax()
{
    return 0xFFFFFF;
}

ui32x CRandomUnique::m_fn_uiGetSeed()
{
    return m_uiSeed;
}

void CRandomUnique::m_fn_vLogState(const char *_szFile, i32x _iLine, const char *_szLabel)
{
    Log::m_fn_poSetLocation(_iLine, _szFile);
    Log::m_fn_poPrintLine("CRandomUnique::%s Internal state = %d", _szLabel ? _szLabel : "", m_iLeft);
}

CRandom *fn_poGetRandom()
{
    // Never destroyed: callers may draw during the program's own shutdown.
    static CRandomUnique *s_poRandom = new CRandomUnique((ui32x)time(nullptr));
    return s_poRandom;
}

CRandomPool::CRandomPool(CRandom *_poGenerator)
    : m_poGenerator(_poGenerator), m_p_iValues(nullptr), m_iMax(-1), m_iMin(0), m_iRemaining(0)
{
}

CRandomPool::~CRandomPool()
{
    delete[] m_p_iValues;
}

void CRandomPool::m_fn_vSetInterval(i32x _iMin, i32x _iMax)
{
    delete[] m_p_iValues;
    m_p_iValues = nullptr;
    m_iMin = _iMin;
    m_iMax = _iMax;
    m_iRemaining = 0;
    i64x llCount = (i64x)_iMax - (i64x)_iMin + 1;
    // An empty interval, or one too large to hold, draws nothing (the draw reports it).
    if (llCount < 1 || llCount > 0x7FFFFFFF)
        return;
    m_p_iValues = new (std::nothrow) i32x[(size_t)llCount];
    if (!m_p_iValues)
        return;
    for (i64x i = 0; i < llCount; ++i)
        m_p_iValues[i] = (i32x)(_iMin + i);
    m_iRemaining = (i32x)llCount;
}

i32x CRandomPool::m_fn_iDraw(i32x *_piRefilled)
{
    i32x iRefilled = 0;
    if (m_iRemaining == 0)
    {
        i64x llCount = (i64x)m_iMax - (i64x)m_iMin + 1;
        m_iRemaining = (m_p_iValues && llCount > 0) ? (i32x)llCount : 0;
        iRefilled = 1;
    }
    if (_piRefilled)
        *_piRefilled = iRefilled;
    ZV_ASSERT(m_iRemaining >= 1, "Invalid random pool interval");
    if (m_iRemaining < 1)
        return 0;
    ui32x uiIndex = m_poGenerator ? m_poGenerator->m_fn_uiRandRaw() % (ui32x)m_iRemaining : 0;
    i32x iResult = m_p_iValues[uiIndex];
    // The drawn value trades places with the last live one, so the array stays a permutation of
    // the interval and a refill only resets the count. Drawing index 1 from 5 6 7 8 leaves 5 8 7
    // live, with 6 behind them.
    m_p_iValues[uiIndex] = m_p_iValues[m_iRemaining - 1];
    m_p_iValues[m_iRemaining - 1] = iResult;
    --m_iRemaining;
    return iResult;
}
