// The stage builder's text: a two-word handle on a shared, reference-counted buffer that
// is made private before any change (copy-on-write), and the tokenizer over it.
#pragma once
#include "engine/main/NiRefObject.h"
#include "platform/Types.h"

class NiStaticStringBuffer : public NiRefObject
{
public:
    // A null text counts as the empty string.
    explicit NiStaticStringBuffer(const char *_szText);
    NiStaticStringBuffer(const char *_szText, ui32x _uiRequested);
    static NiStaticStringBuffer *s_fn_poCreateEmpty(ui32x _uiRequested);
    ~NiStaticStringBuffer() override;

    // 32, 64, 128, 255, 512, 1024, then n + 1.
    static ui32x RoundCapacity(ui32x _uiSize);

    char *m_pcText;
    ui32x m_uiCapacity;
    ui32x m_uiLength;
    ui32x m_uiThreadID; // the thread that built the buffer

private:
    NiStaticStringBuffer() = default;
    void fnInit(const char *_szText, ui32x _uiLength, ui32x _uiCapacity);
};

class NiStaticString
{
public:
    // A requested size below 1 counts as 0.
    explicit NiStaticString(i32x _iRequested = 0);
    NiStaticString(const char *_szText);
    NiStaticString(const NiStaticString &_roOther);
    ~NiStaticString();

    NiStaticString &operator=(const char *_szText);
    NiStaticString &operator=(const NiStaticString &_roOther); // shares the buffer
    void Copy(const NiStaticString &_roOther);                  // never shares
    void Attach(NiStaticStringBuffer *_poBuffer);
    NiStaticStringBuffer *GetBuffer() const { return m_poBuffer; }

    const char *c_str() const { return m_pcText; }
    ui32x Length() const { return m_poBuffer->m_uiLength; }
    bool IsEmpty() const { return m_poBuffer->m_uiLength == 0; }
    void MakeUnique(bool _bForce = false);
    void ToLower();

    i32x Compare(const char *_szText) const;
    bool EqualsNoCase(const char *_szText) const;

    NiStaticString Mid(ui32x _uiStart, ui32x _uiEnd) const;
    NiStaticString Left(i32x _iCount) const;
    NiStaticString Right(i32x _iCount) const;
    i32x FindOneOf(const char *_szSet, ui32x _uiFrom = 0) const;

    // Store the value as atof/atoi read it (in the C locale, saturating); true when the
    // value is not 0 or the text holds a '-' or a '0' anywhere.
    bool ToFloat(f32x &_rfValue) const;
    bool ToInt(i32x &_riValue) const;
    static NiStaticString FromInt(i32x _iValue);
    // "%f" with a point as decimal separator whatever the locale.
    static NiStaticString FromFloat(f32x _fValue);

    void Concatenate(const char *_szText);
    NiStaticString &operator+=(const char *_szText);
    NiStaticString &operator+=(const NiStaticString &_roOther) { return *this += _roOther.c_str(); }
    void Replace(const char *_szPattern, const char *_szReplacement);

private:
    // Takes the buffer (when it differs) and refreshes the cached text.
    void fnSetBuffer(NiStaticStringBuffer *_poBuffer);

    char *m_pcText;
    NiStaticStringBuffer *m_poBuffer;
};

bool operator==(const NiStaticString &_roA, const NiStaticString &_roB);
bool operator==(const NiStaticString &_roA, const char *_szB);
bool operator==(const char *_szA, const NiStaticString &_roB);
bool operator!=(const NiStaticString &_roA, const char *_szB);
bool operator<(const NiStaticString &_roA, const NiStaticString &_roB);
NiStaticString operator+(const NiStaticString &_roA, const NiStaticString &_roB);
NiStaticString operator+(const NiStaticString &_roA, const char *_szB);
NiStaticString operator+(const char *_szA, const NiStaticString &_roB);

class CStringTokenizer
{
public:
    explicit CStringTokenizer(const char *_szText);
    ui32x fnSkipDelimiters(const char *_szSet);
    NiStaticString fnGetNextToken(const char *_szSet);
    bool IsEmpty() const { return m_uiPosition >= m_oText.Length(); }

private:
    NiStaticString m_oText;
    ui32x m_uiPosition;
};
