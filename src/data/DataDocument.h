// Data documents: small XML or line-format files read into a tree of CDataElement by
// hand-written scanners over one memory buffer, and the scrambler of the system's own files.
#pragma once
#include "platform/Types.h"
#include <list>
#include <map>
#include <string>
#include <vector>

class CFileBase;

// One element; the tree belongs to whoever loaded it and is deleted from its root.
class CDataElement
{
public:
    CDataElement() {}
    ~CDataElement();
    CDataElement(const CDataElement &) = delete;
    CDataElement &operator=(const CDataElement &) = delete;

    std::string GetValue() const { return m_oValue; }

    // The index-th child of that name, names compared without regard to case; the shared
    // null element (no children, empty text) when there is none. Never null.
    const CDataElement *GetChild(const std::string &_roName, i32x _iIndex) const;
    // "head/rest": the first child named head, then rest inside it with the index; a path
    // without '/' is GetChild.
    const CDataElement *GetElement(const std::string &_roPath, i32x _iIndex) const;
    static const CDataElement *GetNullElement();
    bool IsNull() const { return this == GetNullElement(); }

    std::map<std::string, std::string> m_oAttributes;              // a repeated name keeps the later value
    std::map<std::string, std::vector<CDataElement *>> m_oChildren; // by tag, in document order
    std::string m_oValue;
};

// Orders child and attribute names without regard to case.
bool fn_bLessNoCase(const std::string &_roLeft, const std::string &_roRight);

class CDataHandler
{
public:
    virtual ~CDataHandler() {}
    virtual void OnBeginElement(const std::string &_roTag, void *_pExtra) {}
    virtual void OnEndElement() {}
    virtual void OnValue(const std::string &_roText) {}
    virtual void OnAttribute(const std::string &_roName, const std::string &_roValue) {}
};

class CDataParser
{
public:
    CDataParser();
    virtual ~CDataParser() {}
    virtual bool Parse(const char *_pData, ui32x _uiSize, void *_pExtra) = 0;
    virtual void OnError();

    bool RegisterHandler(CDataHandler *_poHandler);
    void RegisterHandler(const std::string &_roName, CDataHandler *_poHandler);
    CDataHandler *GetHandler(const std::string &_roName);
    bool IsOn(const char *_szText) const;
    bool ParseTo(char _c);
    void SetDecode(bool _bDecode) { m_bDecode = _bDecode; }
    ui32x GetErrorCount() const { return m_uiErrors; }

protected:
    std::string m_fn_oText(ui32x _uiFrom, ui32x _uiTo) const;

    ui32x m_uiPosition;
    const char *m_pData;
    ui32x m_uiSize;
    ui8x m_bDecode;
    CDataHandler *m_poDefaultHandler;
    std::map<std::string, CDataHandler *> m_oHandlers;
    void *m_pExtra;
    ui32x m_uiErrors;
};

class CXMLParser : public CDataParser
{
public:
    CXMLParser() : m_iTextPending(0) {}
    bool Parse(const char *_pData, ui32x _uiSize, void *_pExtra) override;

private:
    bool ParseElement();
    bool ParseTag();

    i32x m_iTextPending;
    std::list<CDataHandler *> m_oHandlerStack; // front = innermost
};

// One "name value" entry per line, each an element named by its name with the value as
// its text, all inside one root element.
class CCFGParser : public CDataParser
{
public:
    bool Parse(const char *_pData, ui32x _uiSize, void *_pExtra) override;
};

enum CDataDocument_eKind
{
    CDataDocument_eKind_XML = 0,
    CDataDocument_eKind_CFG = 1,
    CDataDocument_eKind_CSV = 2
};

// Builds the tree while one document loads.
class CDataDocument : public CDataHandler
{
public:
    CDataDocument() : m_iStackSize(0), m_poRoot(nullptr) {}
    ~CDataDocument() override;

    // Parses the file's whole buffer (unscrambled first when scrambled) and hands over the root.
    CDataElement *poParse(CFileBase *_poFile, i32x _iKind, bool _bDecode);
    CDataElement *poParseBuffer(const char *_pData, ui32x _uiSize, i32x _iKind, bool _bDecode);

    void OnBeginElement(const std::string &_roTag, void *_pExtra) override;
    void OnEndElement() override;
    void OnValue(const std::string &_roText) override;
    void OnAttribute(const std::string &_roName, const std::string &_roValue) override;

private:
    std::list<CDataElement *> m_oStack; // front = innermost
    i32x m_iStackSize;
    CDataElement *m_poRoot;
    std::vector<CDataElement *> m_oStray; // further top-level elements, deleted with the document
};

// The scrambler of the system's own text files.
class CCryptoHelper
{
public:
    CCryptoHelper();
    bool IsEncrypted(const void *_pBuffer, ui32x _uiLength) const;
    // New buffers (delete[] by the caller). Scrambling adds the 4-byte magic word in front;
    // unscrambling a buffer without it copies it as it is.
    bool EncryptBuffer(const void *_pData, ui32x _uiLength, ui8x **_ppOut, ui32x *_puiOutLength) const;
    bool DecryptBuffer(const void *_pBuffer, ui32x _uiLength, ui8x **_ppOut, ui32x *_puiOutLength) const;

    static const ui32x ms_uiMagic;

private:
    void m_fn_vProcess(const ui8x *_pIn, ui8x *_pOut, ui32x _uiLength, bool _bScramble) const;
    ui16x m_a11_uiKey[11];
};

extern const CCryptoHelper g_oCryptoHelper;

// Replaces each three-digit reference "&#DDD;" by its character, code by code from 0 to 255.
bool fn_bDecodeReferences(std::string &_roText);

// Loads "./data/" + path; null when the file cannot be opened or holds no element.
// _iBinary 0 reads it as text (the '\r' of "\r\n" dropped); _iKeepReferences 0 decodes them.
CDataElement *fn_poLoadDataDocument(const char *_szPath, i32x _iBinary, i32x _iKeepReferences);
