// BitData: packs numbers into the fewest bits their declared ranges need (sign bit, integer
// bits, fractional bits, dropped low bits) and reads them back in the same order.
//
// Layout: 32-bit little-endian words; bit position p is bit p%32 of word p/32; a value of
// width w occupies positions p..p+w-1, least significant bit first, possibly over two words.
// Integers are sign and magnitude: the top bit of the field is the sign.
//
// Use: define every type once (vDefineDataType), vResetWrite, write the values, send
// pGetBuffer() / iGetNumBytesToSend(); the receiver points a coder with the same types at the
// bytes (vSetReadBuffer) and reads the same sequence. A read or write that would pass the end
// of the buffer is refused (assertion, 0 read, nothing written); the counter still advances.
#pragma once
#include "platform/Types.h"

class Mem_CBlock;

// One declared type; every field is -1 until the type is defined.
struct BitDataType
{
    i8x m_iSignBit;
    i8x m_iEntireBits;
    i8x m_iDecimalBits;
    i8x m_iOffset;

    bool m_fn_bIsDefined() const { return m_iSignBit >= 0; }
    i32x m_fn_iGetWidth() const { return m_iSignBit + m_iEntireBits + m_iDecimalBits; }

    ui32x m_fn_uiEncodeInt(i32x _iValue) const;
    ui32x m_fn_uiEncodeFloat(f32x _fValue) const;
    i32x m_fn_iDecodeInt(ui32x _uiData) const;
    f32x m_fn_fDecodeFloat(ui32x _uiData) const;
};

class BitData
{
public:
    // _iNumDataType in 1..1023; _iBuffersize a multiple of 4, at most 32 MiB; 0 makes a
    // reader without a buffer of its own (see vSetReadBuffer).
    BitData(Mem_CBlock *_poMemBlock, i32x _iNumDataType, i32x _iBuffersize);
    ~BitData();
    BitData(const BitData &) = delete;
    BitData &operator=(const BitData &) = delete;

    // A declaration that breaks a limit is refused and leaves the type as it was.
    void vDefineDataType(i32x _iDataType, i32x _iSignBit, i32x _iEntireBits, i32x _iDecimalBits, i32x _iOffset);
    const BitDataType *pGetDataType(i32x _iDataType) const;

    void vSetMustSend(i32x _iDataType, i32x _bMustSend);
    bool bGetMustSend(i32x _iDataType) const;

    void vResetWrite();
    void vResetRead();

    void vWriteInt(i32x _iValue, i32x _iDataType);
    void vWriteFloat(f32x _fValue, i32x _iDataType);
    // _iCount values of one type in a row, as that many single writes would put them.
    void vWriteInts(const i32x *_piValues, i32x _iCount, i32x _iDataType);
    void vWriteFloats(const f32x *_pfValues, i32x _iCount, i32x _iDataType);
    // For tests: 4 keeps the runs' encoding to four lanes where the machine offers eight; 0 (as
    // delivered) takes the widest.
    static void s_vSetEncodeLanes(i32x _iLanes);
    i32x iReadInt(i32x _iDataType);
    f32x fReadFloat(i32x _iDataType);

    // Reads from bytes owned by someone else (a received packet) without copying them; they
    // must outlive the reads. Only for a coder built without a buffer of its own.
    void vSetReadBuffer(const void *_pBytes, i32x _iNumBytes);

    const ui8x *pGetBuffer() const { return m_pucBuffer != nullptr ? m_pucBuffer : m_pucReadBuffer; }
    i32x iGetBufferSize() const { return m_iNumBitsAllocated / 8; }
    i32x iGetNumDataType() const { return m_iNumDataType; }
    i32x iGetNumBitsCounter() const { return m_iNumBitsCounter; }
    // Bytes a packet carries: whole words up to the counter plus one, never past the buffer.
    i32x iGetNumBytesToSend() const;

private:
    // The field of width _iWidth at the counter, or false when it does not lie in the buffer.
    bool bReadField(i32x _iWidth, ui32x &_ruiData);
    // Every value of every packet goes through it: kept inside the two writers.
    [[gnu::always_inline]] inline void vWriteField(ui32x _uiData, i32x _iWidth);
    ui32x uiLoadWord(i32x _iWord) const;
    // _iCount fields of one width, the i-th encoded by _fnEncode(i): the batch writers' loop.
    template <typename tdEncode>
    void vWriteRun(i32x _iCount, i32x _iWidth, tdEncode _fnEncode);
    // vWriteInts and vWriteFloats: a run of one defined type.
    template <typename tdValue>
    void vWriteValues(const tdValue *_pValues, i32x _iCount, i32x _iDataType);
    const BitDataType *pGetDefinedType(i32x _iDataType) const;

    Mem_CBlock *m_poMemBlock;
    ui8x *m_pucMustSend;
    BitDataType *m_poDataTypes;
    ui8x *m_pucBuffer;
    i32x m_iNumDataType;
    i32x m_iNumBitsAllocated;
    i32x m_iNumBitsCounter;
    // Borrowed bytes for reading (received packets), and their size in bits.
    const ui8x *m_pucReadBuffer;
    i32x m_iNumReadBits;
    // The furthest the counter went since the last reset of the writes: the words past it are
    // still 0, so a reset clears only the bytes before it.
    i32x m_iNumBitsReached;
};
