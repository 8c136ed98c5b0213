// BitData: the bit-packed coder of numbers used by replicated actors and race packets.
#include "basic2/BitData.h"
#include "basic/Assert.h"
#include "memory/Mem_Block.h"
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace
{
void *fn_pAlloc(size_t _uiSize, Mem_CBlock *_poBlock)
{
    return fn_p_vMemAlloc(i32x(_uiSize == 0 ? 1 : _uiSize), _poBlock);
}
void fn_vFree(void *_pAddress, Mem_CBlock *_poBlock)
{
    fn_vMemFree(_pAddress, _poBlock);
}

// All ones in the low _iBits bits (0..32).
inline ui32x fn_uiMask(i32x _iBits)
{
    return _iBits >= 32 ? 0xFFFFFFFFu : (1u << _iBits) - 1u;
}

// Every field write scales by powers of two: the normal range is built from its bits (the same
// value ldexp gives) instead of a library call.
inline f32x fn_fPow2(i32x _iExponent)
{
    if (_iExponent >= -126 && _iExponent <= 127)
        return std::bit_cast<f32x>(ui32x(_iExponent + 127) << 23);
    return std::ldexp(1.0f, _iExponent);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Encoding and decoding of one field

namespace
{
// The packet writers' encoding, kept inside them.
[[gnu::always_inline]] inline ui32x fn_uiEncodeInt(const BitDataType &_roType, i32x _iValue)
{
    ZV_ASSERT(_roType.m_iDecimalBits == 0, "Bad parameter");
    ZV_ASSERT((_roType.m_iSignBit == 1) || (_iValue >= 0), "Bad parameter");
    // Magnitude without the overflow of negating the smallest integer.
    ui32x uiMagnitude = _iValue < 0 ? 0u - ui32x(_iValue) : ui32x(_iValue);
    ZV_ASSERT(uiMagnitude < (1u << (_roType.m_iEntireBits + _roType.m_iOffset)), "Bad parameter");
    uiMagnitude >>= _roType.m_iOffset;
    // Out of range: saturate rather than spill into the sign bit and the following values.
    if (uiMagnitude > fn_uiMask(_roType.m_iEntireBits))
        uiMagnitude = fn_uiMask(_roType.m_iEntireBits);
    if (_iValue < 0 && _roType.m_iSignBit == 1)
        uiMagnitude |= 1u << _roType.m_iEntireBits;
    return uiMagnitude;
}

[[gnu::always_inline]] inline ui32x fn_uiEncodeFloat(const BitDataType &_roType, f32x _fValue)
{
    ZV_ASSERT((_roType.m_iSignBit == 1) || (_fValue >= 0.0f), "Bad parameter");
    ZV_ASSERT(std::fabs(_fValue) < f32x(1u << (_roType.m_iEntireBits + _roType.m_iOffset)), "Bad parameter");
    const i32x iMagnitudeBits = _roType.m_iEntireBits + _roType.m_iDecimalBits;
    // Scaling by a power of two is exact either way: the multiply spares a division.
    f32x fScaled = _fValue * fn_fPow2(-_roType.m_iOffset);
    f32x fMagnitude = std::fabs(fScaled) * fn_fPow2(_roType.m_iDecimalBits);
    ui32x uiMagnitude;
    if (!(fMagnitude == fMagnitude)) // NaN
        uiMagnitude = 0;
    else if (fMagnitude >= f32x(fn_uiMask(iMagnitudeBits)))
        uiMagnitude = fn_uiMask(iMagnitudeBits);
    else
        uiMagnitude = ui32x(fMagnitude);
    if (fScaled < 0.0f && _roType.m_iSignBit == 1)
        uiMagnitude |= 1u << iMagnitudeBits;
    return uiMagnitude;
}
} // namespace

ui32x BitDataType::m_fn_uiEncodeInt(i32x _iValue) const
{
    return fn_uiEncodeInt(*this, _iValue);
}

ui32x BitDataType::m_fn_uiEncodeFloat(f32x _fValue) const
{
    return fn_uiEncodeFloat(*this, _fValue);
}

i32x BitDataType::m_fn_iDecodeInt(ui32x _uiData) const
{
    ZV_ASSERT(m_iDecimalBits == 0, "Bad parameter");
    if (m_iSignBit == 1 && (_uiData & (1u << m_iEntireBits)) != 0)
        return -i32x((_uiData & fn_uiMask(m_iEntireBits)) << m_iOffset);
    ZV_ASSERT(_uiData < ui32x(1u << m_iEntireBits), "Bad value for data.");
    return i32x((_uiData & fn_uiMask(m_iEntireBits)) << m_iOffset);
}

f32x BitDataType::m_fn_fDecodeFloat(ui32x _uiData) const
{
    const i32x iMagnitudeBits = m_iEntireBits + m_iDecimalBits;
    const ui32x uiMagnitude = _uiData & fn_uiMask(iMagnitudeBits);
    const f32x fValue = f32x(uiMagnitude) * fn_fPow2(m_iOffset) / fn_fPow2(m_iDecimalBits);
    if (m_iSignBit == 1)
        return (_uiData & (1u << iMagnitudeBits)) != 0 ? -fValue : fValue;
    ZV_ASSERT(_uiData <= fn_uiMask(iMagnitudeBits), "Bad value for data.");
    return fValue;
}

// ---------------------------------------------------------------------------------------------
// The coder

BitData::BitData(Mem_CBlock *_poMemBlock, i32x _iNumDataType, i32x _iBuffersize)
    : m_poMemBlock(_poMemBlock), m_pucMustSend(nullptr), m_poDataTypes(nullptr), m_pucBuffer(nullptr), m_iNumDataType(0),
      m_iNumBitsAllocated(0), m_iNumBitsCounter(0), m_pucReadBuffer(nullptr), m_iNumReadBits(0), m_iNumBitsReached(0)
{
    ZV_ASSERT(_poMemBlock, "Bad parameter.");
    ZV_ASSERT(_iNumDataType > 0, "Bad parameter.");
    ZV_ASSERT(_iNumDataType < 1024, "Bad parameter.");
    ZV_ASSERT(_iBuffersize >= 0, "Bad parameter.");
    ZV_ASSERT(_iBuffersize <= 32 * 1024 * 1024, "Bad parameter.");
    ZV_ASSERT(_iBuffersize % 4 == 0, "Buffer must be aligned on 4 bytes.");
    // A coder built with bad sizes has no types and a buffer cut to whole words in range.
    if (_iNumDataType > 0 && _iNumDataType < 1024)
        m_iNumDataType = _iNumDataType;
    i32x iBufferSize = _iBuffersize < 0 ? 0 : _iBuffersize;
    if (iBufferSize > 32 * 1024 * 1024)
        iBufferSize = 32 * 1024 * 1024;
    iBufferSize &= ~3;

    const i32x iFlagBytes = m_iNumDataType / 8 + 1;
    m_pucMustSend = static_cast<ui8x *>(fn_pAlloc(size_t(iFlagBytes), m_poMemBlock));
    m_poDataTypes = static_cast<BitDataType *>(fn_pAlloc(sizeof(BitDataType) * size_t(m_iNumDataType), m_poMemBlock));
    if (iBufferSize > 0)
        m_pucBuffer = static_cast<ui8x *>(fn_pAlloc(size_t(iBufferSize), m_poMemBlock));
    // A block that refuses memory (an exhausted pool) leaves a coder that does nothing.
    ZV_ASSERT(m_pucMustSend != nullptr && m_poDataTypes != nullptr && (iBufferSize == 0 || m_pucBuffer != nullptr), "Bad parameter.");
    if (m_pucMustSend == nullptr || m_poDataTypes == nullptr)
    {
        m_iNumDataType = 0;
        return;
    }
    std::memset(m_pucMustSend, 0, size_t(iFlagBytes));
    std::memset(static_cast<void *>(m_poDataTypes), 0xFF, sizeof(BitDataType) * size_t(m_iNumDataType));
    if (m_pucBuffer != nullptr)
    {
        std::memset(m_pucBuffer, 0, size_t(iBufferSize));
        m_iNumBitsAllocated = iBufferSize * 8;
    }
}

BitData::~BitData()
{
    fn_vFree(m_poDataTypes, m_poMemBlock);
    fn_vFree(m_pucMustSend, m_poMemBlock);
    fn_vFree(m_pucBuffer, m_poMemBlock);
}

void BitData::vDefineDataType(i32x _iDataType, i32x _iSignBit, i32x _iEntireBits, i32x _iDecimalBits, i32x _iOffset)
{
    ZV_ASSERT(_iDataType >= 0, "Bad parameter");
    ZV_ASSERT(_iDataType < m_iNumDataType, "Bad parameter");
    ZV_ASSERT(_iSignBit >= 0, "Bad parameter");
    ZV_ASSERT(_iSignBit <= 1, "Bad parameter");
    ZV_ASSERT(_iEntireBits >= 0, "Bad parameter");
    ZV_ASSERT(_iEntireBits <= 32, "Bad parameter");
    ZV_ASSERT(_iDecimalBits >= 0, "Bad parameter");
    ZV_ASSERT(_iDecimalBits <= 32, "Bad parameter");
    ZV_ASSERT(_iOffset >= 0, "Bad parameter");
    ZV_ASSERT(_iOffset <= 32, "Bad parameter");
    ZV_ASSERT(_iSignBit + _iEntireBits + _iDecimalBits <= 32, "Bad parameter");
    ZV_ASSERT(_iOffset + _iEntireBits <= 30, "Bad parameter");
    const bool bValid = _iDataType >= 0 && _iDataType < m_iNumDataType && _iSignBit >= 0 && _iSignBit <= 1 && _iEntireBits >= 0 &&
                        _iEntireBits <= 32 && _iDecimalBits >= 0 && _iDecimalBits <= 32 && _iOffset >= 0 && _iOffset <= 32 &&
                        _iSignBit + _iEntireBits + _iDecimalBits <= 32 && _iOffset + _iEntireBits <= 30;
    if (!bValid)
        return;
    BitDataType &roType = m_poDataTypes[_iDataType];
    roType.m_iSignBit = i8x(_iSignBit);
    roType.m_iEntireBits = i8x(_iEntireBits);
    roType.m_iDecimalBits = i8x(_iDecimalBits);
    roType.m_iOffset = i8x(_iOffset);
}

const BitDataType *BitData::pGetDataType(i32x _iDataType) const
{
    if (_iDataType < 0 || _iDataType >= m_iNumDataType)
        return nullptr;
    return &m_poDataTypes[_iDataType];
}

const BitDataType *BitData::pGetDefinedType(i32x _iDataType) const
{
    ZV_ASSERT(_iDataType >= 0, "Bad parameter");
    ZV_ASSERT(_iDataType < m_iNumDataType, "Bad parameter");
    const BitDataType *poType = pGetDataType(_iDataType);
    ZV_ASSERT(poType == nullptr || poType->m_fn_bIsDefined(), "Data type not defined");
    return poType != nullptr && poType->m_fn_bIsDefined() ? poType : nullptr;
}

void BitData::vSetMustSend(i32x _iDataType, i32x _bMustSend)
{
    ZV_ASSERT(_iDataType >= 0, "Bad parameter");
    ZV_ASSERT(_iDataType < m_iNumDataType, "Bad parameter");
    ZV_ASSERT(_bMustSend >= 0, "Bad parameter");
    ZV_ASSERT(_bMustSend <= 1, "Bad parameter");
    if (_iDataType < 0 || _iDataType >= m_iNumDataType)
        return;
    const ui8x ucBit = ui8x(1u << (_iDataType % 8));
    if (_bMustSend != 0)
        m_pucMustSend[_iDataType / 8] |= ucBit;
    else
        m_pucMustSend[_iDataType / 8] &= ui8x(~ucBit);
}

bool BitData::bGetMustSend(i32x _iDataType) const
{
    if (_iDataType < 0 || _iDataType >= m_iNumDataType)
        return false;
    return (m_pucMustSend[_iDataType / 8] & (1u << (_iDataType % 8))) != 0;
}

void BitData::vResetWrite()
{
    ZV_ASSERT(m_iNumBitsAllocated >= 0, "Bad parameter");
    m_iNumBitsCounter = 0;
    // A write touches at most the word after the one its field ends in.
    const i64x iReachedBytes = (i64x(m_iNumBitsReached) / 32 + 2) * 4;
    const i64x iBytes = iReachedBytes < m_iNumBitsAllocated / 8 ? iReachedBytes : m_iNumBitsAllocated / 8;
    if (m_pucBuffer != nullptr && iBytes > 0)
        std::memset(m_pucBuffer, 0, size_t(iBytes));
    m_iNumBitsReached = 0;
}

void BitData::vResetRead()
{
    m_iNumBitsCounter = 0;
}

void BitData::vSetReadBuffer(const void *_pBytes, i32x _iNumBytes)
{
    ZV_ASSERT(_pBytes != nullptr || _iNumBytes == 0, "Bad parameter");
    ZV_ASSERT(_iNumBytes >= 0, "Bad parameter");
    if (_pBytes == nullptr || _iNumBytes <= 0)
    {
        m_pucReadBuffer = nullptr;
        m_iNumReadBits = 0;
    }
    else
    {
        m_pucReadBuffer = static_cast<const ui8x *>(_pBytes);
        // Sizes beyond what the counter can address are read only up to that bound.
        m_iNumReadBits = _iNumBytes > 0x0FFFFFFF ? 0x7FFFFFF8 : _iNumBytes * 8;
    }
    m_iNumBitsCounter = 0;
}

i32x BitData::iGetNumBytesToSend() const
{
    const i32x iBytes = (m_iNumBitsCounter / 32) * 4 + 4;
    const i32x iSize = m_iNumBitsAllocated / 8;
    return iBytes < iSize ? iBytes : iSize;
}

inline void BitData::vWriteField(ui32x _uiData, i32x _iWidth)
{
    const i32x iPosition = m_iNumBitsCounter;
    if (iPosition <= 0x7FFFFFDF) // keeps counting past the end without overflowing
        m_iNumBitsCounter += _iWidth;
    ZV_ASSERT(m_iNumBitsCounter <= m_iNumBitsAllocated, "Bad parameter");
    if (iPosition < 0 || m_iNumBitsCounter > m_iNumBitsAllocated)
        return;
    if (m_iNumBitsCounter > m_iNumBitsReached)
        m_iNumBitsReached = m_iNumBitsCounter;
    _uiData &= fn_uiMask(_iWidth);
    const i32x iWord = iPosition / 32;
    const i32x iBit = iPosition % 32;
    const i32x iNumWords = m_iNumBitsAllocated / 32;
    // Packets are written many times a second: on a little-endian machine the buffer's words
    // are the machine's own, read and written whole.
    if constexpr (std::endian::native == std::endian::little)
    {
        if (m_pucReadBuffer == nullptr)
        {
            ui8x *puc = m_pucBuffer + size_t(iWord) * 4;
            ui32x uiWord;
            std::memcpy(&uiWord, puc, 4);
            uiWord |= _uiData << iBit;
            std::memcpy(puc, &uiWord, 4);
            if (iBit != 0 && iWord + 1 < iNumWords)
            {
                const ui32x uiHigh = _uiData >> (32 - iBit);
                std::memcpy(puc + 4, &uiHigh, 4);
            }
            return;
        }
    }
    auto fn_vStore = [this](i32x _iIndex, ui32x _uiWord) {
        ui8x *puc = m_pucBuffer + size_t(_iIndex) * 4;
        puc[0] = ui8x(_uiWord);
        puc[1] = ui8x(_uiWord >> 8);
        puc[2] = ui8x(_uiWord >> 16);
        puc[3] = ui8x(_uiWord >> 24);
    };
    fn_vStore(iWord, uiLoadWord(iWord) | (_uiData << iBit));
    // The high part goes to the next word, which a reset left at 0; it is stored even when
    // the field does not reach it, as long as that word is inside the buffer.
    if (iBit != 0 && iWord + 1 < iNumWords)
        fn_vStore(iWord + 1, _uiData >> (32 - iBit));
}

ui32x BitData::uiLoadWord(i32x _iWord) const
{
    const ui8x *pucBytes = m_pucReadBuffer != nullptr ? m_pucReadBuffer : m_pucBuffer;
    const i32x iNumBytes = m_pucReadBuffer != nullptr ? m_iNumReadBits / 8 : m_iNumBitsAllocated / 8;
    ui32x uiWord = 0;
    // A borrowed buffer need not end on a word: missing bytes read as 0.
    for (i32x i = 0; i < 4; ++i)
    {
        const i64x iIndex = i64x(_iWord) * 4 + i;
        if (pucBytes != nullptr && iIndex < iNumBytes)
            uiWord |= ui32x(pucBytes[iIndex]) << (8 * i);
    }
    return uiWord;
}

bool BitData::bReadField(i32x _iWidth, ui32x &_ruiData)
{
    const i32x iPosition = m_iNumBitsCounter;
    const i32x iLimit = m_pucReadBuffer != nullptr ? m_iNumReadBits : m_iNumBitsAllocated;
    // Keeps counting past the end (a hostile packet may ask for more) without overflowing.
    if (iPosition <= 0x7FFFFFDF)
        m_iNumBitsCounter += _iWidth;
    _ruiData = 0;
    ZV_ASSERT(i64x(iPosition) + _iWidth <= iLimit, "Read past the end of the buffer");
    if (iPosition < 0 || i64x(iPosition) + _iWidth > iLimit)
        return false;
    const i32x iWord = iPosition / 32;
    const i32x iBit = iPosition % 32;
    ui64x uiBits = uiLoadWord(iWord) >> iBit;
    if (iBit + _iWidth > 32)
        uiBits |= ui64x(uiLoadWord(iWord + 1)) << (32 - iBit);
    _ruiData = ui32x(uiBits) & fn_uiMask(_iWidth);
    return true;
}

void BitData::vWriteInt(i32x _iValue, i32x _iDataType)
{
    const BitDataType *poType = pGetDefinedType(_iDataType);
    if (poType == nullptr)
        return;
    vWriteField(fn_uiEncodeInt(*poType, _iValue), poType->m_fn_iGetWidth());
}

void BitData::vWriteFloat(f32x _fValue, i32x _iDataType)
{
    const BitDataType *poType = pGetDefinedType(_iDataType);
    if (poType == nullptr)
        return;
    vWriteField(fn_uiEncodeFloat(*poType, _fValue), poType->m_fn_iGetWidth());
}

template <typename tdEncode>
void BitData::vWriteRun(i32x _iCount, i32x _iWidth, tdEncode _fnEncode)
{
    const i64x iEnd = i64x(m_iNumBitsCounter) + i64x(_iCount) * _iWidth;
    // A run that lies whole in a buffer of our own goes through a register: the words past the
    // counter are 0 (a reset cleared them and writes only go forward), so whole words are
    // stored as the single writes would leave them.
    if (std::endian::native != std::endian::little || m_pucReadBuffer != nullptr || m_pucBuffer == nullptr ||
        m_iNumBitsCounter < 0 || _iCount <= 0 || iEnd > m_iNumBitsAllocated || iEnd > 0x7FFFFFDF)
    {
        for (i32x i = 0; i < _iCount; ++i)
            vWriteField(_fnEncode(i), _iWidth);
        return;
    }
    const ui32x uiMask = fn_uiMask(_iWidth);
    i32x iBit = m_iNumBitsCounter % 32;
    ui8x *pucWord = m_pucBuffer + size_t(m_iNumBitsCounter / 32) * 4;
    ui32x uiLow;
    std::memcpy(&uiLow, pucWord, 4);
    ui64x uiPending = uiLow;
    // Narrow fields (the packets' are a few bits) are joined into one chunk of up to 32 bits
    // before it goes in: the chunk holds the same bits, least significant first, that the
    // fields one by one would add, and fewer word tests are made.
    const auto fn_vAdd = [&](ui64x _uiChunk, i32x _iChunkWidth) {
        uiPending |= _uiChunk << iBit;
        iBit += _iChunkWidth;
        if (iBit >= 32)
        {
            const ui32x uiWord = ui32x(uiPending);
            std::memcpy(pucWord, &uiWord, 4);
            pucWord += 4;
            uiPending >>= 32;
            iBit -= 32;
        }
    };
    // The values are encoded in their order (an encoding may report a bad value).
    const auto fn_uiField = [&](i32x _i) { return ui64x(_fnEncode(_i) & uiMask); };
    i32x i = 0;
    if (_iWidth <= 8)
        for (; i + 4 <= _iCount; i += 4)
        {
            const ui64x ui0 = fn_uiField(i), ui1 = fn_uiField(i + 1), ui2 = fn_uiField(i + 2), ui3 = fn_uiField(i + 3);
            fn_vAdd(ui0 | ui1 << _iWidth | ui2 << (2 * _iWidth) | ui3 << (3 * _iWidth), 4 * _iWidth);
        }
    else if (_iWidth <= 16)
        for (; i + 2 <= _iCount; i += 2)
        {
            const ui64x ui0 = fn_uiField(i), ui1 = fn_uiField(i + 1);
            fn_vAdd(ui0 | ui1 << _iWidth, 2 * _iWidth);
        }
    for (; i < _iCount; ++i)
        fn_vAdd(fn_uiField(i), _iWidth);
    if (iBit > 0)
    {
        const ui32x uiWord = ui32x(uiPending);
        std::memcpy(pucWord, &uiWord, 4);
    }
    m_iNumBitsCounter = i32x(iEnd);
    if (m_iNumBitsCounter > m_iNumBitsReached)
        m_iNumBitsReached = m_iNumBitsCounter;
}

namespace
{
// Lanes of the writers' encodings, for runs written with assertions off: each lane's
// operations are the scalar encoding's, so each lane gives the scalar bits. Four lanes
// always, eight where the machine has AVX2 (no fused multiply-add: the products stay apart).
typedef f32x tdF4 __attribute__((vector_size(16)));
typedef i32x tdI4 __attribute__((vector_size(16)));
typedef ui32x tdU4 __attribute__((vector_size(16)));
typedef f32x tdF8 __attribute__((vector_size(32)));
typedef i32x tdI8 __attribute__((vector_size(32)));
typedef ui32x tdU8 __attribute__((vector_size(32)));

i32x s_iEncodeLanes = 0;
bool fn_bWideEncoding()
{
    static const bool s_bWide = __builtin_cpu_supports("avx2");
    return s_bWide && s_iEncodeLanes != 4;
}

// The float encoding of values from _i on, a whole vector at a time, when the magnitude holds
// at most 31 bits (the truncation then fits a signed integer): scale, magnitude, NaN to 0,
// saturation, sign. Answers where it stopped.
template <typename tdF, typename tdI, typename tdU>
[[gnu::always_inline]] inline i32x fn_iEncodeFloatLanes(const BitDataType &_roType, const f32x *_pfValues, i32x _i, i32x _iCount,
                                                         ui32x *_puiCodes)
{
    constexpr i32x iLanes = i32x(sizeof(tdF) / sizeof(f32x));
    const i32x iMagnitudeBits = _roType.m_iEntireBits + _roType.m_iDecimalBits;
    const f32x fScale = fn_fPow2(-_roType.m_iOffset), fDecimal = fn_fPow2(_roType.m_iDecimalBits);
    const ui32x uiMax = fn_uiMask(iMagnitudeBits);
    const f32x fMax = f32x(uiMax);
    const ui32x uiSign = _roType.m_iSignBit == 1 ? 1u << iMagnitudeBits : 0u;
    i32x i = _i;
    for (; i + iLanes <= _iCount; i += iLanes)
    {
        tdF fValue;
        std::memcpy(&fValue, _pfValues + i, sizeof(fValue));
        const tdF fScaled = fValue * fScale;
        const tdF fMagnitude = tdF(tdU(fScaled) & 0x7FFFFFFFu) * fDecimal;
        const tdI iBig = fMagnitude >= fMax;
        const tdI iOut = iBig | (fMagnitude != fMagnitude);
        // Lanes out of range are converted from 0 and replaced after.
        const tdF fSafe = tdF(tdI(fMagnitude) & ~iOut);
        tdU uCode = tdU(__builtin_convertvector(fSafe, tdI));
        uCode = (uCode & ~tdU(iBig)) | (tdU(iBig) & uiMax);
        uCode |= tdU(fScaled < 0.0f) & uiSign;
        std::memcpy(_puiCodes + i, &uCode, sizeof(uCode));
    }
    return i;
}

template <typename tdI, typename tdU>
[[gnu::always_inline]] inline i32x fn_iEncodeIntLanes(const BitDataType &_roType, const i32x *_piValues, i32x _i, i32x _iCount,
                                                       ui32x *_puiCodes)
{
    constexpr i32x iLanes = i32x(sizeof(tdI) / sizeof(i32x));
    const ui32x uiMax = fn_uiMask(_roType.m_iEntireBits);
    const ui32x uiSign = _roType.m_iSignBit == 1 ? 1u << _roType.m_iEntireBits : 0u;
    const i32x iOffset = _roType.m_iOffset;
    i32x i = _i;
    for (; i + iLanes <= _iCount; i += iLanes)
    {
        tdI iValue;
        std::memcpy(&iValue, _piValues + i, sizeof(iValue));
        const tdI iNegative = iValue < 0;
        // Magnitude without overflow: the smallest integer gives 2^31, as 0u - value does.
        tdU uMagnitude = (tdU(iValue) ^ tdU(iNegative)) - tdU(iNegative);
        uMagnitude >>= iOffset;
        const tdI iBig = uMagnitude > uiMax;
        uMagnitude = (uMagnitude & ~tdU(iBig)) | (tdU(iBig) & uiMax);
        uMagnitude |= tdU(iNegative) & uiSign;
        std::memcpy(_puiCodes + i, &uMagnitude, sizeof(uMagnitude));
    }
    return i;
}

__attribute__((target("avx2"))) i32x fn_iEncodeFloats8(const BitDataType &_roType, const f32x *_pfValues, i32x _iCount, ui32x *_puiCodes)
{
    return fn_iEncodeFloatLanes<tdF8, tdI8, tdU8>(_roType, _pfValues, 0, _iCount, _puiCodes);
}

__attribute__((target("avx2"))) i32x fn_iEncodeInts8(const BitDataType &_roType, const i32x *_piValues, i32x _iCount, ui32x *_puiCodes)
{
    return fn_iEncodeIntLanes<tdI8, tdU8>(_roType, _piValues, 0, _iCount, _puiCodes);
}

void fn_vEncodeFloats(const BitDataType &_roType, const f32x *_pfValues, i32x _iCount, ui32x *_puiCodes)
{
    i32x i = fn_bWideEncoding() ? fn_iEncodeFloats8(_roType, _pfValues, _iCount, _puiCodes) : 0;
    i = fn_iEncodeFloatLanes<tdF4, tdI4, tdU4>(_roType, _pfValues, i, _iCount, _puiCodes);
    for (; i < _iCount; ++i)
        _puiCodes[i] = fn_uiEncodeFloat(_roType, _pfValues[i]);
}

void fn_vEncodeInts(const BitDataType &_roType, const i32x *_piValues, i32x _iCount, ui32x *_puiCodes)
{
    i32x i = fn_bWideEncoding() ? fn_iEncodeInts8(_roType, _piValues, _iCount, _puiCodes) : 0;
    i = fn_iEncodeIntLanes<tdI4, tdU4>(_roType, _piValues, i, _iCount, _puiCodes);
    for (; i < _iCount; ++i)
        _puiCodes[i] = fn_uiEncodeInt(_roType, _piValues[i]);
}
} // namespace

void BitData::s_vSetEncodeLanes(i32x _iLanes)
{
    s_iEncodeLanes = _iLanes;
}

template <typename tdValue>
void BitData::vWriteValues(const tdValue *_pValues, i32x _iCount, i32x _iDataType)
{
    const BitDataType *poType = pGetDefinedType(_iDataType);
    if (poType == nullptr)
        return;
    // The packets write a few hundred values of a type in a row: the type is looked up once.
    const BitDataType oType = *poType;
    const i32x iWidth = oType.m_fn_iGetWidth();
    // With assertions off (as delivered) the encoding checks nothing: blocks of values are
    // encoded side by side first, then packed. Otherwise each value is checked as it goes.
    const bool bBlocks = g_a2_iAssertMode[ASSERT_C_iKindAssert] == 0 &&
                         (std::is_same_v<tdValue, i32x> || oType.m_iEntireBits + oType.m_iDecimalBits <= 31);
    if (bBlocks)
    {
        constexpr i32x iBlock = 256;
        ui32x a256_uiCode[iBlock];
        for (i32x iFirst = 0; iFirst < _iCount; iFirst += iBlock)
        {
            const i32x iCount = _iCount - iFirst < iBlock ? _iCount - iFirst : iBlock;
            if constexpr (std::is_same_v<tdValue, f32x>)
                fn_vEncodeFloats(oType, _pValues + iFirst, iCount, a256_uiCode);
            else
                fn_vEncodeInts(oType, _pValues + iFirst, iCount, a256_uiCode);
            vWriteRun(iCount, iWidth, [&](i32x _i) { return a256_uiCode[_i]; });
        }
        return;
    }
    vWriteRun(_iCount, iWidth, [&](i32x _i) {
        if constexpr (std::is_same_v<tdValue, f32x>)
            return fn_uiEncodeFloat(oType, _pValues[_i]);
        else
            return fn_uiEncodeInt(oType, _pValues[_i]);
    });
}

void BitData::vWriteInts(const i32x *_piValues, i32x _iCount, i32x _iDataType)
{
    vWriteValues(_piValues, _iCount, _iDataType);
}

void BitData::vWriteFloats(const f32x *_pfValues, i32x _iCount, i32x _iDataType)
{
    vWriteValues(_pfValues, _iCount, _iDataType);
}

i32x BitData::iReadInt(i32x _iDataType)
{
    const BitDataType *poType = pGetDefinedType(_iDataType);
    if (poType == nullptr)
        return 0;
    ui32x uiData;
    if (!bReadField(poType->m_fn_iGetWidth(), uiData))
        return 0;
    return poType->m_fn_iDecodeInt(uiData);
}

f32x BitData::fReadFloat(i32x _iDataType)
{
    const BitDataType *poType = pGetDefinedType(_iDataType);
    if (poType == nullptr)
        return 0.0f;
    ui32x uiData;
    if (!bReadField(poType->m_fn_iGetWidth(), uiData))
        return 0.0f;
    return poType->m_fn_fDecodeFloat(uiData);
}
