// The computer's rules: a container of rules sorted by priority, and the evaluation that merges
// a rider's containers into one priority list and takes the first rule that answers. Nothing is
// allocated while evaluating: the merge runs in fixed buffers.
#pragma once
#include "inraceserver/IRS2_Enums.h"
#include <string>

class IRS2_CNormalRace;
class IRS2_CAbstractCyclist;

// A rule answers a tactic, or eAI_Tactic_NotInitialized when it does not apply; it writes both
// outputs whatever it answers.
typedef eAI_Tactic (*IRS2_tdRule)(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist, f32x &_rfIntensity,
                                  IRS2_CAbstractCyclist *&_rpoTarget);

enum : i32x
{
    IRS2_MAX_MERGED_CONTAINERS = 5
};

class IRS2_CRulesContainer
{
public:
    IRS2_CRulesContainer();
    IRS2_CRulesContainer(const IRS2_CRulesContainer &) = delete;
    IRS2_CRulesContainer &operator=(const IRS2_CRulesContainer &) = delete;

    // Sorted insert, highest priority first; among equal priorities the rule added last first.
    void m_fn_vAddRule(IRS2_tdRule _pfnRule, f32x _fPriority, const char *_szName);
    // The tactic of the first rule that answers among the containers up to the first null one;
    // the outputs and the rider's rule name are written only when a rule answers.
    static eAI_Tactic s_fn_eEvaluateRules(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist,
                                          IRS2_CAbstractCyclist *&_rpoTarget, f32x &_rfIntensity,
                                          const IRS2_CRulesContainer *_poC1, const IRS2_CRulesContainer *_poC2 = nullptr,
                                          const IRS2_CRulesContainer *_poC3 = nullptr,
                                          const IRS2_CRulesContainer *_poC4 = nullptr,
                                          const IRS2_CRulesContainer *_poC5 = nullptr);

    // Empties the container (a strategy computed again fills its tables again).
    void m_fn_vClear()
    {
        iNumRules = 0;
        m_bPlain = true;
    }
    i32x m_fn_iGetNumRules() const { return iNumRules; }
    IRS2_tdRule m_fn_pfnGetRule(i32x _i) const { return _i >= 0 && _i < iNumRules ? m_a64_pfnRule[_i] : nullptr; }
    f32x m_fn_fGetPriority(i32x _i) const { return _i >= 0 && _i < iNumRules ? m_a64_fPriority[_i] : -1.0f; }
    const std::string &m_fn_roGetName(i32x _i) const { return m_a64_oName[_i >= 0 && _i < DEF_MAX_RULES ? _i : 0]; }

private:
    // The first rule of a priority list that answers (a rule repeated next to itself runs once).
    template <bool tbPlain, typename tdName>
    static eAI_Tactic s_fn_eRunRules(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist, IRS2_CAbstractCyclist *&_rpoTarget,
                                     f32x &_rfIntensity, const IRS2_tdRule *_ppfnRule, i32x _iCount, tdName _fnName);

    i32x iNumRules;
    // No null rule and no rule next to itself: run in place, no rule is skipped (kept by the add
    // and the clear, the two writers of the rules).
    bool m_bPlain;
    IRS2_tdRule m_a64_pfnRule[DEF_MAX_RULES];
    f32x m_a64_fPriority[DEF_MAX_RULES];
    std::string m_a64_oName[DEF_MAX_RULES];
};
