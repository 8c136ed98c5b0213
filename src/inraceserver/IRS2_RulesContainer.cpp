// Rule containers and the merged evaluation of a rider's rule sets.
#include "inraceserver/IRS2_RulesContainer.h"
#include "basic/Assert.h"
#include "inraceserver/IRS2_Cyclist.h"

// Keeps a rider's rules sorted by falling priority and runs them until one returns a tactic.
// m_fn_vAddRule maintains that order, which s_fn_eEvaluateRules depends on when it merges up to
// five containers into one list. s_fn_eRunRules then walks the list and hands back the first
// tactic with its target and intensity, leaving the rule's name in the rider's m_oText. A single
// container is run in place, and m_bPlain tells whether its checks for null and repeated rules can
// be left out.
IRS2_CRulesContainer::IRS2_CRulesContainer() : iNumRules(0), m_bPlain(true)
{
    for (i32x i = 0; i < DEF_MAX_RULES; ++i)
    {
        m_a64_pfnRule[i] = nullptr;
        m_a64_fPriority[i] = -1.0f;
        m_a64_oName[i].assign(1, 'x');
    }
}

void IRS2_CRulesContainer::m_fn_vAddRule(IRS2_tdRule _pfnRule, f32x _fPriority, const char *_szName)
{
    // A full container drops the new rule and stays unchanged.
    ZV_ASSERT(iNumRules < DEF_MAX_RULES, "too many rules");
    if (iNumRules >= DEF_MAX_RULES)
        return;
    i32x iPlace = 0;
    // The comparison is strict, so a new rule goes in front of those with equal priority: adding 3
    // to 5, 3, 3 puts it at index 1, and among equals the last one added runs first.
    while (iPlace < iNumRules && _fPriority < m_a64_fPriority[iPlace])
        ++iPlace;
    // Shifting starts at the end so that no entry is overwritten before it has moved. The names
    // are swapped, which avoids copying strings.
    for (i32x i = iNumRules; i > iPlace; --i)
    {
        m_a64_pfnRule[i] = m_a64_pfnRule[i - 1];
        m_a64_fPriority[i] = m_a64_fPriority[i - 1];
        m_a64_oName[i].swap(m_a64_oName[i - 1]);
    }
    m_a64_pfnRule[iPlace] = _pfnRule;
    m_a64_fPriority[iPlace] = _fPriority;
    m_a64_oName[iPlace] = _szName ? _szName : "";
    ++iNumRules;
    // The flag is worked out again over the whole list, because an insertion can place two equal
    // functions side by side or separate them.
    m_bPlain = true;
    for (i32x i = 0; i < iNumRules; ++i)
        if (!m_a64_pfnRule[i] || (i > 0 && m_a64_pfnRule[i - 1] == m_a64_pfnRule[i]))
            m_bPlain = false;
}

namespace
{
// There is room for every rule of every container, so the merge needs no bounds checks.
const i32x s_iMaxMerged = i32x(IRS2_MAX_MERGED_CONTAINERS) * i32x(DEF_MAX_RULES);

// One generation of the merge: functions, priorities and names (pointing into the containers).
struct SMerged
{
    IRS2_tdRule m_a320_pfnRule[s_iMaxMerged];
    f32x m_a320_fPriority[s_iMaxMerged];
    const std::string *m_a320_poName[s_iMaxMerged];
    i32x m_iCount;
};
} // namespace

template <bool tbPlain, typename tdName>
eAI_Tactic IRS2_CRulesContainer::s_fn_eRunRules(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist,
                                                IRS2_CAbstractCyclist *&_rpoTarget, f32x &_rfIntensity, const IRS2_tdRule *_ppfnRule,
                                                i32x _iCount, tdName _fnName)
{
    for (i32x i = 0; i < _iCount; ++i)
    {
        IRS2_tdRule pfnRule = _ppfnRule[i];
        // A rule that stands in two of the rider's sets runs once.
        if constexpr (!tbPlain)
            if (!pfnRule || (i > 0 && _ppfnRule[i - 1] == pfnRule))
                continue;
        // Intensity and target start afresh for each rule, so values written by a rule that then
        // declines do not reach the next one.
        f32x fIntensity = 1.0f;
        IRS2_CAbstractCyclist *poTarget = nullptr;
        const eAI_Tactic eTactic = pfnRule(_poRace, _poCyclist, fIntensity, poTarget);
        if (eTactic == eAI_Tactic_NotInitialized)
            continue;
        // The caller's target and intensity are written only when a rule answers; if none does,
        // they keep their old values.
        _rpoTarget = poTarget;
        _rfIntensity = fIntensity;
        if (_poCyclist)
            _poCyclist->m_oText = *_fnName(i);
        return eTactic;
    }
    return eAI_Tactic_NotInitialized;
}

eAI_Tactic IRS2_CRulesContainer::s_fn_eEvaluateRules(IRS2_CNormalRace *_poRace, IRS2_CAbstractCyclist *_poCyclist,
                                                     IRS2_CAbstractCyclist *&_rpoTarget, f32x &_rfIntensity,
                                                     const IRS2_CRulesContainer *_poC1, const IRS2_CRulesContainer *_poC2,
                                                     const IRS2_CRulesContainer *_poC3, const IRS2_CRulesContainer *_poC4,
                                                     const IRS2_CRulesContainer *_poC5)
{
    const IRS2_CRulesContainer *a5_poContainer[IRS2_MAX_MERGED_CONTAINERS] = {_poC1, _poC2, _poC3, _poC4, _poC5};
    // The old name is cleared first, so the text stays empty when no rule answers.
    if (_poCyclist)
        _poCyclist->m_oText.clear();
    // One container merged into the empty list is that container: its rules are run in place.
    if (_poC1 && !_poC2)
    {
        const auto fn_poName = [_poC1](i32x _i) { return &_poC1->m_a64_oName[_i]; };
        if (_poC1->m_bPlain)
            return s_fn_eRunRules<true>(_poRace, _poCyclist, _rpoTarget, _rfIntensity, _poC1->m_a64_pfnRule, _poC1->iNumRules,
                                        fn_poName);
        return s_fn_eRunRules<false>(_poRace, _poCyclist, _rpoTarget, _rfIntensity, _poC1->m_a64_pfnRule, _poC1->iNumRules,
                                     fn_poName);
    }
    // The two buffers take turns: each container is merged with the list in one and written to the
    // other, and iCurrent marks the newest result.
    SMerged a2_oMerged[2];
    a2_oMerged[0].m_iCount = 0;
    i32x iCurrent = 0;
    for (const IRS2_CRulesContainer *poContainer : a5_poContainer)
    {
        // The first null container ends the merge, and later ones are ignored even if they are
        // set. If the first is null, the list is empty and the result is NotInitialized.
        if (!poContainer)
            break;
        const SMerged &roFrom = a2_oMerged[iCurrent];
        SMerged &roTo = a2_oMerged[1 - iCurrent];
        roTo.m_iCount = 0;
        i32x iList = 0;
        for (i32x k = 0; k < poContainer->iNumRules; ++k)
        {
            // Earlier rules stand first only when strictly above the container's rule.
            while (iList < roFrom.m_iCount && roFrom.m_a320_fPriority[iList] > poContainer->m_a64_fPriority[k])
            {
                roTo.m_a320_pfnRule[roTo.m_iCount] = roFrom.m_a320_pfnRule[iList];
                roTo.m_a320_fPriority[roTo.m_iCount] = roFrom.m_a320_fPriority[iList];
                roTo.m_a320_poName[roTo.m_iCount++] = roFrom.m_a320_poName[iList++];
            }
            // On a tie the later container's rule comes first. A list of 5, 3 merged with a
            // container of 3, 1 gives 5, the container's 3, the list's 3, then 1.
            roTo.m_a320_pfnRule[roTo.m_iCount] = poContainer->m_a64_pfnRule[k];
            roTo.m_a320_fPriority[roTo.m_iCount] = poContainer->m_a64_fPriority[k];
            roTo.m_a320_poName[roTo.m_iCount++] = &poContainer->m_a64_oName[k];
        }
        while (iList < roFrom.m_iCount)
        {
            roTo.m_a320_pfnRule[roTo.m_iCount] = roFrom.m_a320_pfnRule[iList];
            roTo.m_a320_fPriority[roTo.m_iCount] = roFrom.m_a320_fPriority[iList];
            roTo.m_a320_poName[roTo.m_iCount++] = roFrom.m_a320_poName[iList++];
        }
        iCurrent = 1 - iCurrent;
    }
    const SMerged &roList = a2_oMerged[iCurrent];
    // Merging can bring equal functions together even when each container is plain, so the merged
    // list always takes the checked version.
    return s_fn_eRunRules<false>(_poRace, _poCyclist, _rpoTarget, _rfIntensity, roList.m_a320_pfnRule, roList.m_iCount,
                                 [&roList](i32x _i) { return roList.m_a320_poName[_i]; });
}
