// One character's animation set as read from a KFM file: the model, the sequences by event
// code (each an entry of a KF file) and the transitions between them.
#pragma once
#include "engine/main/NiRefObject.h"
#include "engine/main/NiPointer.h"
#include <map>
#include <optional>
#include <string>
#include <vector>

// Keeps one animation set in two ordered maps, sequences by event code and layer groups by group
// ID, and each sequence owns its transitions by value. Text fields are optional strings, so an
// unset one reads back as a null pointer and stays distinct from an empty one. Transitions are
// addressed by a source and a destination ID. Two default types with their durations sit beside
// the maps and are set together. LoadFile and the Add methods report through KFM_RC.
class NiKFMTool : public NiRefObject
{
public:
    // Zero means success, so a result tested as a plain condition is true on an error. The values
    // are explicit and have gaps; a new code should take a free number and leave the others as
    // they are.
    enum KFM_RC : ui32x
    {
        KFM_SUCCESS = 0,
        KFM_ERR_SEQUENCE = 2,
        KFM_ERR_TRANSITION = 3,
        KFM_ERR_TRANSITION_TYPE = 4,
        KFM_ERR_NULL_TEXT_KEYS = 6,
        KFM_ERR_CHAIN_TOO_LONG = 10,
        KFM_ERR_LAYER_GROUP = 11,
        KFM_ERR_FILE_IO = 13,
        KFM_ERR_FILE_FORMAT = 14,
        KFM_ERR_FILE_VERSION = 15,
    };
    enum TransitionType : i32x
    {
        TYPE_BLEND = 0,
        TYPE_MORPH = 1,
        TYPE_CROSSFADE = 2,
        TYPE_CHAIN = 3,
        TYPE_DEFAULT_1 = 4,
        TYPE_DEFAULT_2 = 5,
    };
    static constexpr ui32x NONE = 0xFFFFFFFE;
    // Negative, so it cannot be mistaken for a real length. Compare an entry's duration with it
    // before adding durations up: 0.5 plus this marker would give -0.5.
    static constexpr f32x CHAIN_UNTIL_END = -1.0f;
    static constexpr ui32x MAX_CHAIN_ENTRIES = 1000;

    typedef std::optional<std::string> Text;

    struct TextKeyPair
    {
        Text m_kStartKey;
        Text m_kTargetKey;
        // The pointer leads into the stored string. It goes stale when the key is assigned again
        // or the pair is destroyed or moved, as happens when the vector of pairs grows.
        const char *GetStartKey() const { return m_kStartKey ? m_kStartKey->c_str() : nullptr; }
        const char *GetTargetKey() const { return m_kTargetKey ? m_kTargetKey->c_str() : nullptr; }
    };
    // Neither field has an initial value, unlike those of Transition, so a plain local ChainInfo
    // holds garbage until both are set.
    struct ChainInfo
    {
        ui32x m_uiSequenceID;
        f32x m_fDuration;
    };
    struct Transition
    {
        ui32x m_uiSrcID = 0;
        ui32x m_uiDesID = 0;
        // A plain i32x rather than the enum, so it can also hold a number outside TransitionType;
        // code that switches on it needs a branch for the rest.
        i32x m_eType = TYPE_BLEND;
        f32x m_fDuration = 0.0f;
        std::vector<TextKeyPair> m_kTextKeyPairs;
        std::vector<ChainInfo> m_kChain;
    };
    struct Sequence
    {
        ui32x m_uiEventCode = 0;
        Text m_kName;
        Text m_kFilename;
        ui32x m_uiAnimIndex = 0;
        std::map<ui32x, Transition> m_kTransitions;
    };
    // An aggregate without initial values: fill all six fields, or brace-initialise it, before it
    // goes into a group's vector.
    struct LayerEntry
    {
        ui32x m_uiEventCode;
        i32x m_iPriority;
        f32x m_fWeight;
        f32x m_fEaseInTime;
        f32x m_fEaseOutTime;
        ui32x m_uiSynchronizeEventCode;
    };
    struct LayerGroup
    {
        ui32x m_uiGroupID = 0;
        Text m_kName;
        std::vector<LayerEntry> m_kLayers;
    };

    explicit NiKFMTool(const char *_pcBasePath = nullptr);

    KFM_RC LoadFile(const char *_pcFilename);
    void SetBasePath(const char *_pcBasePath);
    const char *GetBasePath() const { return Get(m_kBasePath); }

    const char *GetModelPath() const { return Get(m_kModelPath); }
    const char *GetFullModelPath();
    const char *GetModelRoot() const { return Get(m_kModelRoot); }
    void SetModelPath(const char *_pcPath) { Set(m_kModelPath, _pcPath); }
    void SetModelRoot(const char *_pcRoot) { Set(m_kModelRoot, _pcRoot); }

    // A new array of every event code, owned by the caller; none for no sequences.
    void GetSequenceCodes(ui32x *&_rpuiCodes, ui32x &_ruiNumCodes) const;
    ui32x GetNumSequences() const { return ui32x(m_kSequences.size()); }
    Sequence *GetSequence(ui32x _uiCode);
    const char *GetFullKFFilename(ui32x _uiCode);
    Transition *GetTransition(ui32x _uiSrcID, ui32x _uiDesID);
    KFM_RC HasTransition(ui32x _uiSrcID, ui32x _uiDesID, bool &_rbExists);

    KFM_RC AddSequence(ui32x _uiCode, const char *_pcName, const char *_pcFilename, ui32x _uiAnimIndex);
    KFM_RC AddTransition(ui32x _uiSrcID, ui32x _uiDesID, i32x _eType, f32x _fDuration);
    void SetTransitionType(Transition *_pkTransition, i32x _eType);
    KFM_RC AddChainItem(ui32x _uiSrcID, ui32x _uiDesID, ui32x _uiSequenceID, f32x _fDuration);
    KFM_RC AddTextKeyPair(ui32x _uiSrcID, ui32x _uiDesID, const char *_pcStartKey, const char *_pcTargetKey);
    KFM_RC AddLayerGroup(ui32x _uiGroupID, const char *_pcName);
    KFM_RC AddLayer(ui32x _uiGroupID, ui32x _uiCode, i32x _iPriority, f32x _fWeight, f32x _fEaseIn, f32x _fEaseOut,
                    ui32x _uiSynchronizeCode);
    LayerGroup *GetLayerGroup(ui32x _uiGroupID);

    i32x GetEffectiveType(const Transition *_pkTransition) const;
    f32x GetEffectiveDuration(const Transition *_pkTransition) const;
    // Only 0 selects the first default; 1, 7 or any other number gives the second. With the
    // initial values, 0 yields TYPE_MORPH and 1 yields TYPE_CROSSFADE.
    i32x GetDefaultType(ui32x _uiWhich) const { return _uiWhich == 0 ? m_iDefaultType1 : m_iDefaultType2; }
    f32x GetDefaultDuration(ui32x _uiWhich) const { return _uiWhich == 0 ? m_fDefaultDuration1 : m_fDefaultDuration2; }
    // Replaces all four values without checking them. To change one, pass the current values of
    // the other three.
    void SetDefaults(i32x _iType1, i32x _iType2, f32x _fDuration1, f32x _fDuration2)
    {
        m_iDefaultType1 = _iType1;
        m_iDefaultType2 = _iType2;
        m_fDefaultDuration1 = _fDuration1;
        m_fDefaultDuration2 = _fDuration2;
    }

    // The relative path against the base path ("..\" steps up); none when the result would
    // not fit the 260 characters of a path.
    const char *ResolvePath(const char *_pcRelative);
    // "1.2.4" packed a part per byte, the first part on top.
    static ui32x VersionFromText(const char *_pcText, ui32x _uiLength);

private:
    static const char *Get(const Text &_rkText) { return _rkText ? _rkText->c_str() : nullptr; }
    // Null has its own branch because a std::string must not be assigned from a null pointer. An
    // empty string is still a value: afterwards Get returns "" and not null.
    static void Set(Text &_rkText, const char *_pcValue)
    {
        if (_pcValue)
            _rkText = _pcValue;
        else
            _rkText.reset();
    }
    const char *FullPath(const Text &_rkPath);
    bool ChainIsValid(const Transition *_pkTransition);
    void ExpandChain(const Transition *_pkTransition, std::vector<ui32x> &_rkList, ui32x _uiDepth);
    KFM_RC ReadText(const std::string &_rkBody, size_t _uiStart, bool _bLegacy, ui32x _uiVersion);
    KFM_RC ReadBinary(const std::string &_rkBody, size_t _uiStart, ui32x _uiVersion);
    void ResolveChainDurations();

    Text m_kBasePath;
    Text m_kFullPath;
    Text m_kModelPath;
    Text m_kModelRoot;
    // A std::map leaves its entries in place when others are added, so a pointer to one Sequence
    // holds until that entry is erased. Iteration runs in rising order of code.
    std::map<ui32x, Sequence> m_kSequences;
    std::map<ui32x, LayerGroup> m_kLayerGroups;
    i32x m_iDefaultType1 = TYPE_MORPH;
    i32x m_iDefaultType2 = TYPE_CROSSFADE;
    f32x m_fDefaultDuration1 = 0.1f;
    f32x m_fDefaultDuration2 = 0.1f;
};

typedef NiPointer<NiKFMTool> NiKFMToolPtr;
