// The script compiler's expressions: precedence levels, type checks and conversions,
// access to variables, members and elements, and calls of every kind.
#include "basic/Assert.h"
#include "basic/Log.h"
#include "basic2/StringTools.h"
#include "net/Net_Argument.h"
#include "virtualmachine/VM_Memory.h"
#include "virtualmachine/VM_Parser.h"
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// Binary operators by precedence level, lowest first (level 1 is "||" and "&&").
const char *const s_aaszLevelOperators[5][7] = {
    {"||", "&&", nullptr},
    {"|", "&", "^", nullptr},
    {"==", "!=", ">", ">=", "<", "<=", nullptr},
    {"+", "-", nullptr},
    {"*", "/", "%", nullptr},
};

// Level N uses row N - 1 of s_aaszLevelOperators, so these values and the rows must stay in step.
// LEVEL_Unary is one past the last row and has no operators there; it is what stops the descent in
// m_fn_iParseLevel.
enum
{
    LEVEL_Logical = 1,
    LEVEL_Bitwise = 2,
    LEVEL_Comparison = 3,
    LEVEL_Additive = 4,
    LEVEL_Multiplicative = 5,
    LEVEL_Unary = 6
};

// Narrows a double literal to the VM's 32-bit float. A value such as 1e39 is above FLT_MAX and
// becomes INFINITY, while a NaN fails both comparisons and goes through the plain cast.
f32x s_fn_fToFloat(double _dValue)
{
    // Out-of-range constants become infinities instead of an undefined conversion.
    if (_dValue > FLT_MAX)
        return INFINITY;
    if (_dValue < -FLT_MAX)
        return -INFINITY;
    return (f32x)_dValue;
}
} // namespace

// Parses a whole expression from the loosest operators down and emits its code as it goes, so
// there is no tree to walk later. The returned type id describes the value that code leaves on the
// stack. Parentheses, indices and call arguments come back in through here, which is why the
// nesting calls surround the descent.
i32x VM_CParser::m_fn_iParseExpression(VM_CSymbolTable *_poTable)
{
    m_fn_vEnterNesting();
    i32x iType = m_fn_iParseLevel(LEVEL_Logical, _poTable);
    m_fn_vLeaveNesting();
    return iType;
}

// Starts at "+" and "-", so looser operators are left unread for the caller: in "a + 1 > b" it
// stops at ">" and returns the type of "a + 1".
i32x VM_CParser::m_fn_iParseAdditive(VM_CSymbolTable *_poTable)
{
    m_fn_vEnterNesting();
    i32x iType = m_fn_iParseLevel(LEVEL_Additive, _poTable);
    m_fn_vLeaveNesting();
    return iType;
}

// Decides whether a value of type _iSource can serve as _iTarget, and emits the cast if one is
// needed. A cast acts on the top of the stack, so this must run right after the source's code has
// been emitted. Negative ids are dynamic arrays of the type with the positive id. The function has
// no return after its last m_fn_vError, so it relies on that call not coming back.
i32x VM_CParser::m_fn_iCheckTypes(i32x _iTarget, i32x _iSource, bool _bStrict)
{
    if (_iTarget == _iSource)
        return VM_TYPECHECK_Same;
    // Objects, arrays and integers mix as handles.
    if ((m_fn_bIsClass(_iTarget) && _iSource == VM_TYPEID_Integer) || (_iTarget < 0 && _iSource == VM_TYPEID_Integer) ||
        (_iTarget == VM_TYPEID_Integer && _iSource < 0))
        return VM_TYPECHECK_Converted;
    // Past this point both sides are arrays or neither is. One array against a non-array that is
    // not an integer skips the block and is an error even when _bStrict is false.
    if ((_iTarget < 0) == (_iSource < 0))
    {
        VM_CType *poTarget = m_fn_poType(_iTarget);
        VM_CType *poSource = m_fn_poType(_iSource);
        ZV_ASSERT(poTarget && poSource, "Unknown type (%s) !!! (this is not possible, how did you do this?)");
        // Types built on the same base share a representation, so no instruction is emitted.
        if (poTarget && poSource && poTarget->GetBase() == poSource->GetBase())
            return VM_TYPECHECK_Same;
        // An interface target gets no conversion: unless the bases matched above, it goes straight
        // to the strictness test.
        if (!(poTarget && poTarget->GetId() == VM_TYPEID_Interface))
        {
            if (_iTarget == VM_TYPEID_Integer && _iSource == VM_TYPEID_Float)
            {
                m_fn_poEmit(VM_EOPCODE_castInt);
                return VM_TYPECHECK_Converted;
            }
            if (_iTarget == VM_TYPEID_Integer && _iSource == VM_TYPEID_Interface)
                return VM_TYPECHECK_Same;
            if (_iTarget == VM_TYPEID_Float && _iSource == VM_TYPEID_Integer)
            {
                m_fn_poEmit(VM_EOPCODE_castFloat);
                return VM_TYPECHECK_Converted;
            }
            if (poTarget && poTarget->m_fn_bEquals(poSource))
                return VM_TYPECHECK_Same;
        }
        // A non-strict caller gets the mismatch back as a result and can try something else; a
        // strict one ends in the error below.
        if (!_bStrict)
            return VM_TYPECHECK_Incompatible;
    }
    m_fn_vError(3, "type checking error.");
}

// Parses one precedence level and folds it to the left, emitting operands before their operator.
// "10 - 4 - 3" becomes push 10, push 4, subInt, push 3, subInt, which gives 3. iLeft holds the
// type of everything folded so far. "||" and "&&" share a level, so "a || b && c" groups as "(a ||
// b) && c", and no jump is emitted, so both operands are evaluated.
i32x VM_CParser::m_fn_iParseLevel(i32x _iLevel, VM_CSymbolTable *_poTable)
{
    if (_iLevel >= LEVEL_Unary)
        return m_fn_iParseUnary(_poTable);
    // The left operand comes from the next tighter level, so tighter operators are already folded
    // into it: in "1 + 2 * 3" the additive level sees 1 and then the finished product.
    i32x iLeft = m_fn_iParseLevel(_iLevel + 1, _poTable);
    for (;;)
    {
        const char *szOperator = nullptr;
        if (m_poToken->m_fn_iGetKind() == VM_ETOKEN_Operator)
            for (const char *const *pszOperator = s_aaszLevelOperators[_iLevel - 1]; *pszOperator; pszOperator++)
                if (strcmp(*pszOperator, m_poToken->m_fn_szGetText()) == 0)
                    szOperator = *pszOperator;
        // The token is not an operator of this level, so it is left unread for a looser level or
        // for the caller.
        if (szOperator == nullptr)
            break;
        std::string oOperator = szOperator;
        auto fn_bIs = [&](const char *_szOperator) { return oOperator == _szOperator; };

        if (fn_bIs("&&"))
        {
            // Each side on its own: integers, objects, arrays or floats.
            auto fn_vCheckLogical = [&](i32x _iType) {
                // Array ids are negative, so only positive ids are looked up as types.
                VM_CType *poType = _iType > 0 ? m_fn_poType(_iType) : nullptr;
                if (_iType == VM_TYPEID_Float)
                    m_fn_poEmit(VM_EOPCODE_castFloat);
                else if (!(_iType < 0 || _iType == VM_TYPEID_Integer || m_fn_bIsClass(_iType) ||
                           (poType && poType->GetBase() == VM_TYPEID_Integer)))
                    m_fn_vError(3, "type checking error.");
            };
            // This must come before the right side is parsed: an instruction emitted here applies
            // to the left value while that is still on top of the stack.
            fn_vCheckLogical(iLeft);
            m_fn_vNextToken();
            i32x iRight = m_fn_iParseLevel(_iLevel + 1, _poTable);
            // "&&" skips m_fn_iCheckTypes, so the two sides need not agree and neither is
            // converted to the other's type; an object can be combined with an integer.
            fn_vCheckLogical(iRight);
            m_fn_poEmit(VM_EOPCODE_logicalAnd);
            continue;
        }

        m_fn_vNextToken();
        i32x iRight = m_fn_iParseLevel(_iLevel + 1, _poTable);
        // Keeps the type the right side had when parsed. The check below may emit a cast, and the
        // tests for "&" and "%" care about the type before it.
        i32x iRightParsed = iRight;
        // The left type is the target because only the right value is on top of the stack and can
        // still be cast. "2.5 + 1" therefore casts 1 and adds floats, while "1 + 2.5" casts 2.5 to
        // an integer and yields an integer.
        m_fn_iCheckTypes(iLeft, iRight, true);
        bool bInteger = iLeft == VM_TYPEID_Integer;
        bool bFloat = iLeft == VM_TYPEID_Float;
        bool bString = iLeft == VM_TYPEID_String;
        if (fn_bIs("||"))
        {
            // Stricter than "&&": objects and arrays are refused on the left.
            if (!bInteger && !bFloat)
                m_fn_vError(3, "The type of the expression is not correct.");
            m_fn_poEmit(VM_EOPCODE_logicalOr);
        }
        else if (fn_bIs("|") || fn_bIs("&") || fn_bIs("^"))
        {
            // With an integer on the left, the strict check lets an array through on the right as
            // a handle. This test refuses it for "&".
            bool bRightOk = iRightParsed == VM_TYPEID_Integer || iRightParsed == VM_TYPEID_Float;
            if ((!bInteger && !bFloat) || (fn_bIs("&") && !bRightOk))
                m_fn_vError(3, "The type of the expression is not correct.");
            m_fn_poEmit(fn_bIs("|") ? VM_EOPCODE_or : fn_bIs("&") ? VM_EOPCODE_and : VM_EOPCODE_xor);
            iLeft = VM_TYPEID_Integer;
        }
        else if (_iLevel == LEVEL_Comparison)
        {
            bool bEquality = fn_bIs("==") || fn_bIs("!=");
            // Objects compare as integers (handles) for equality only.
            i32x iFamily = bInteger || (bEquality && m_fn_bIsClass(iLeft)) ? 0 : bFloat ? 1 : bString ? 2 : -1;
            if (iFamily < 0)
                m_fn_vError(3, "The type of the expression is not correct.");
            static const ui32x s_aauiOpcodes[6][3] = {
                {VM_EOPCODE_eqInt, VM_EOPCODE_eqFloat, VM_EOPCODE_eqString},
                {VM_EOPCODE_neInt, VM_EOPCODE_neFloat, VM_EOPCODE_neString},
                {VM_EOPCODE_gtInt, VM_EOPCODE_gtFloat, VM_EOPCODE_gtString},
                {VM_EOPCODE_geInt, VM_EOPCODE_geFloat, VM_EOPCODE_geString},
                {VM_EOPCODE_ltInt, VM_EOPCODE_ltFloat, VM_EOPCODE_ltString},
                {VM_EOPCODE_leInt, VM_EOPCODE_leFloat, VM_EOPCODE_leString}};
            // The rows follow the table's order, with "<=" as the remaining case. Two strings
            // compared with "<" give row 4, column 2: ltString.
            i32x iRow = fn_bIs("==") ? 0 : fn_bIs("!=") ? 1 : fn_bIs(">") ? 2 : fn_bIs(">=") ? 3 : fn_bIs("<") ? 4 : 5;
            m_fn_poEmit(s_aauiOpcodes[iRow][iFamily]);
            // A comparison yields an integer whatever it compared, so later operators at this
            // level and looser ones see an integer on their left.
            iLeft = VM_TYPEID_Integer;
        }
        else if (fn_bIs("+"))
        {
            // Of the arithmetic operators, "+" alone accepts strings. iLeft is left unchanged, so
            // the result has the left operand's type.
            if (!bInteger && !bFloat && !bString)
                m_fn_vError(3, "The type of the expression is not correct.");
            m_fn_poEmit(bInteger ? VM_EOPCODE_addInt : bFloat ? VM_EOPCODE_addFloat : VM_EOPCODE_addString);
        }
        else if (fn_bIs("-") || fn_bIs("*") || fn_bIs("/"))
        {
            if (!bInteger && !bFloat)
                m_fn_vError(3, "The type of the expression is not correct.");
            if (fn_bIs("-"))
                m_fn_poEmit(bInteger ? VM_EOPCODE_subInt : VM_EOPCODE_subFloat);
            else if (fn_bIs("*"))
                m_fn_poEmit(bInteger ? VM_EOPCODE_mulInt : VM_EOPCODE_mulFloat);
            else
                m_fn_poEmit(bInteger ? VM_EOPCODE_divInt : VM_EOPCODE_divFloat);
        }
        else // "%"
        {
            // Tests the type before conversion, so "5 % 2.5" is refused even though the check
            // above has already accepted the pair and emitted a cast.
            if (iRightParsed != VM_TYPEID_Integer)
                m_fn_vError(3, "Expecting an integral type (integers...).");
            m_fn_poEmit(VM_EOPCODE_modInt);
        }
    }
    return iLeft;
}

// Takes at most one prefix operator and then a primary, so it binds tighter than any binary
// operator: "-a * b" is "(-a) * b". A second prefix operator reaches m_fn_iParsePrimary and is an
// error, so "!-x" has to be written "!(-x)". A leading "+" emits nothing and checks nothing.
i32x VM_CParser::m_fn_iParseUnary(VM_CSymbolTable *_poTable)
{
    if (m_poToken->m_fn_iGetKind() != VM_ETOKEN_Operator)
        return m_fn_iParsePrimary(_poTable);
    // Copied because the operator is still compared after the parser has moved on to the operand.
    std::string oOperator = m_poToken->m_fn_szGetText();
    if (oOperator != "-" && oOperator != "+" && oOperator != "~" && oOperator != "!")
        return m_fn_iParsePrimary(_poTable);
    m_fn_vNextToken();
    i32x iType = m_fn_iParsePrimary(_poTable);
    if (oOperator == "-")
    {
        if (iType == VM_TYPEID_Integer)
            m_fn_poEmit(VM_EOPCODE_negInt);
        else if (iType == VM_TYPEID_Float)
            m_fn_poEmit(VM_EOPCODE_negFloat);
        else
            m_fn_vError(3, "Cannot negate a value that is not a number.");
    }
    else if (oOperator == "~")
    {
        if (iType != VM_TYPEID_Integer)
            m_fn_vError(3, "Type checking error: expecting an integer.");
        m_fn_poEmit(VM_EOPCODE_complement);
    }
    else if (oOperator == "!")
    {
        // The operand's type picks the opcode, but the result is an integer either way: "!2.5 + 1"
        // emits notFloat and then addInt.
        m_fn_poEmit(iType == VM_TYPEID_Float ? VM_EOPCODE_notFloat : VM_EOPCODE_notInt);
        iType = VM_TYPEID_Integer;
    }
    return iType;
}

// Handles the operands themselves: literals, parentheses, calls, function names and variables.
// Each successful path consumes its tokens, emits code that pushes one value and returns that
// value's type.
i32x VM_CParser::m_fn_iParsePrimary(VM_CSymbolTable *_poTable)
{
    // This refers to the current token, so its text is read before m_fn_vNextToken; tests after
    // that go through m_poToken.
    const VM_CToken &roToken = *m_poToken;
    Net_CArgument oConstant;
    switch (roToken.m_fn_iGetKind())
    {
    case VM_ETOKEN_Integer:
        // Beyond the 32-bit range a literal saturates, as atoi does on the same text.
        oConstant.Set_i32Value(fn_iAtoiSaturated(roToken.m_fn_szGetText()));
        m_poMemory->m_fn_poEmitConstant(VM_EOPCODE_pushConst, oConstant);
        m_fn_vNextToken();
        return VM_TYPEID_Integer;
    case VM_ETOKEN_Float:
        oConstant.Set_f32Value(s_fn_fToFloat(atof(roToken.m_fn_szGetText())));
        m_poMemory->m_fn_poEmitConstant(VM_EOPCODE_pushConst, oConstant);
        m_fn_vNextToken();
        return VM_TYPEID_Float;
    case VM_ETOKEN_String:
        m_poMemory->m_fn_poEmitString(VM_EOPCODE_pushString, roToken.m_fn_szGetText());
        m_fn_vNextToken();
        return VM_TYPEID_String;
    default:
        break;
    }
    // Handled before the symbol lookup, so a symbol with either name is never reached. Both are
    // plain integers: "true + 1" emits addInt and gives 2.
    if (roToken.m_fn_bIs("true") || roToken.m_fn_bIs("false"))
    {
        oConstant.Set_i32Value(roToken.m_fn_bIs("true") ? 1 : 0);
        m_poMemory->m_fn_poEmitConstant(VM_EOPCODE_pushConst, oConstant);
        m_fn_vNextToken();
        return VM_TYPEID_Integer;
    }
    if (roToken.m_fn_bIs("("))
    {
        m_fn_vNextToken();
        // Parentheses restart at the lowest level and emit nothing themselves; the grouping shows
        // only in the order of the emitted code.
        i32x iType = m_fn_iParseExpression(_poTable);
        if (!m_poToken->m_fn_bIs(")"))
            m_fn_vError(3, "expecting ')', got '%s'.", m_poToken->m_fn_szGetText());
        m_fn_vNextToken();
        return iType;
    }
    if (roToken.m_fn_iGetKind() != VM_ETOKEN_Identifier)
        m_fn_vError(3, "unexpected %s!", roToken.m_fn_szGetText());
    VM_CSymbol *poSymbol = _poTable->m_fn_poFind(roToken.m_fn_szGetText(), true);
    if (poSymbol == nullptr)
        m_fn_vError(3, "unknown identifier '%s'", roToken.m_fn_szGetText());
    m_fn_vNextToken();
    if (m_poToken->m_fn_bIs("("))
    {
        // A message call is complete only inside a send statement, which gives it its native.
        if (poSymbol->GetReference() == refMessage)
            m_fn_vError(3, "'%s' : is not a function", poSymbol->GetName());
        return m_fn_iParseCall(_poTable, poSymbol);
    }
    switch (poSymbol->GetReference())
    {
    // Without "(" after it, a function's name is a value of the function's own type.
    case refCode:
        m_poMemory->m_fn_poEmitSymbol(VM_EOPCODE_pushFunction, poSymbol);
        return poSymbol->GetTypeId();
    case refGlobal:
    case refLocal:
    {
        // A copy, because m_fn_iParseLvalue rewrites it while following members and indices. The
        // symbol stays the root variable, which m_fn_vEmitRead needs.
        i32x iType = poSymbol->GetTypeId();
        i32x iAccess = m_fn_iParseLvalue(poSymbol, iType, _poTable);
        // Tests the type at the end of the path, not the variable's own: a structure "s" is
        // refused, but "s.x" passes when x is a single value.
        if (m_fn_bIsCompound(iType))
            m_fn_vError(3, "Can't use a standalone compound variable.");
        m_fn_vEmitRead(poSymbol, iAccess);
        return iType;
    }
    default:
        m_fn_vError(3, "unexpected %s!", poSymbol->GetName());
    }
}

// Leaves an integer index on the stack, casting a float one. It returns the type as parsed, so a
// float index still reports float after the cast.
i32x VM_CParser::m_fn_iParseIndex(VM_CSymbolTable *_poTable)
{
    i32x iType = m_fn_iParseExpression(_poTable);
    VM_CType *poType = iType > 0 ? m_fn_poType(iType) : nullptr;
    if (iType == VM_TYPEID_Float)
        m_fn_poEmit(VM_EOPCODE_castInt);
    else if (!(iType < 0 || iType == VM_TYPEID_Integer || iType == VM_TYPEID_Interface ||
               (poType && poType->GetBase() == VM_TYPEID_Integer)))
        m_fn_vError(3, "type checking error.");
    return iType;
}

// Follows "." and "[...]" after a variable and returns how the final place is reached, leaving the
// read or write itself to m_fn_vEmitRead or m_fn_vEmitStore. Plain: nothing has been emitted.
// Static: one integer offset from _poVariable is on the stack. Dynamic: a reference to the element
// is on the stack. _riTypeId comes in as the variable's type and goes out as the type of the place
// reached.
i32x VM_CParser::m_fn_iParseLvalue(VM_CSymbol *_poVariable, i32x &_riTypeId, VM_CSymbolTable *_poTable)
{
    i32x iAccess = VM_EACCESS_Plain;
    const VM_CSymbol *poCurrent = _poVariable; // the variable or member reached so far
    // The type id of a fixed array is that of its elements, so this flag alone tells that an index
    // is still owed. It is cleared once the index is taken, and a second "[" is then refused.
    bool bFixedArray = _poVariable->GetArraySize() > 0;
    // Starts a dynamic step: the reference reached so far goes on the stack.
    auto fn_vBeginDynamic = [&]() {
        // Nothing has been read yet in the plain state, so the variable's own object is pushed. In
        // the dynamic state the stack holds a reference to an element, which must first be
        // replaced by the object stored there.
        if (iAccess == VM_EACCESS_Plain)
            m_poMemory->m_fn_poEmitSymbol(VM_EOPCODE_pushObject, _poVariable);
        else if (iAccess == VM_EACCESS_Dynamic)
            m_fn_poEmit(VM_EOPCODE_dereference);
        else
        {
            // A reference kept inside a structure or fixed array: read it at its offset.
            ZV_ASSERT(false, "can not mix (obsolete) structures with objects");
            m_poMemory->m_fn_poEmitSymbol(VM_EOPCODE_pushIndexed, _poVariable);
        }
        iAccess = VM_EACCESS_Dynamic;
    };
    auto fn_vBeginStatic = [&]() {
        if (iAccess == VM_EACCESS_Dynamic)
        {
            // Elements of objects and arrays are single values: there is nothing inline to reach.
            ZV_ASSERT(false, "can not mix (obsolete) structures with objects");
            m_fn_vError(3, "can not mix (obsolete) structures with objects");
        }
    };
    for (;;)
    {
        if (m_poToken->m_fn_bIs("."))
        {
            // Arrays have no members, whether dynamic (negative id) or fixed (bFixedArray). For a
            // fixed array of structures, "a[0].x" is accepted and "a.x" is refused.
            VM_CType *poType = _riTypeId > 0 ? m_fn_poType(_riTypeId) : nullptr;
            bool bStructure = poType && poType->GetKind() == VM_ETYPE_Structure;
            bool bClass = poType && poType->GetKind() == VM_ETYPE_Class;
            if ((!bStructure && !bClass) || bFixedArray)
                m_fn_vError(3, "The variable '%s' is not a structure or a class.", poCurrent->GetName());
            m_fn_vNextToken();
            VM_CSymbol *poMember = m_fn_bIsIdentifier() ? poType->m_fn_poFindMember(m_poToken->m_fn_szGetText()) : nullptr;
            if (poMember == nullptr)
                m_fn_vError(3, "The structure have no member %s.", m_poToken->m_fn_szGetText());
            Net_CArgument oOffset;
            oOffset.Set_i32Value((i32x)poMember->GetAddress());
            if (bStructure)
            {
                fn_vBeginStatic();
                m_poMemory->m_fn_poEmitConstant(VM_EOPCODE_pushConst, oOffset);
                // The first static step just leaves its offset; later ones add to it, so there is
                // one offset on the stack whatever the depth. With member a at 4, elements of size
                // 2 and y at 1, "s.a[3].y" gives 4 + 3 * 2 + 1 = 11.
                if (iAccess == VM_EACCESS_Static)
                    m_fn_poEmit(VM_EOPCODE_addInt);
                iAccess = VM_EACCESS_Static;
            }
            else
            {
                // The reference has to be pushed before the member's index, since element works on
                // the pair.
                fn_vBeginDynamic();
                m_poMemory->m_fn_poEmitConstant(VM_EOPCODE_pushConst, oOffset);
                m_fn_poEmit(VM_EOPCODE_element);
            }
            // The next step judges the member just reached, so its type, name and array flag
            // replace those of its owner.
            _riTypeId = poMember->GetTypeId();
            poCurrent = poMember;
            bFixedArray = poMember->GetArraySize() > 0;
            m_fn_vNextToken();
            continue;
        }
        if (m_poToken->m_fn_bIs("["))
        {
            if (_riTypeId < 0)
            {
                // Emitted before the index is parsed, because the index expression emits its own
                // code and the array must lie beneath its result.
                fn_vBeginDynamic();
                m_fn_vNextToken();
                m_fn_iParseIndex(_poTable);
                m_fn_poEmit(VM_EOPCODE_element);
                // Turns the array's id into its element's: -5 becomes 5.
                _riTypeId = -_riTypeId;
            }
            else if (bFixedArray)
            {
                fn_vBeginStatic();
                m_fn_vNextToken();
                m_fn_iParseIndex(_poTable);
                VM_CType *poElement = m_fn_poType(_riTypeId);
                ZV_ASSERT(poElement, fn_szFormat("Unknown type (%s) !!! (this is not possible, how did you do this?)",
                                                 poCurrent->GetName()));
                ui32x uiSize = poElement ? poElement->m_fn_uiGetSize(m_poTypes.get()) : 1;
                // The index counts elements but the offset counts slots, so it is scaled by the
                // element size. Size 1 needs no multiplication.
                if (uiSize != 1)
                {
                    Net_CArgument oSize;
                    oSize.Set_i32Value((i32x)uiSize);
                    m_poMemory->m_fn_poEmitConstant(VM_EOPCODE_pushConst, oSize);
                    m_fn_poEmit(VM_EOPCODE_mulInt);
                }
                if (iAccess == VM_EACCESS_Static)
                    m_fn_poEmit(VM_EOPCODE_addInt);
                iAccess = VM_EACCESS_Static;
                bFixedArray = false;
            }
            else
                m_fn_vError(3, "The variable '%s' is not an array.", poCurrent->GetName());
            if (!m_poToken->m_fn_bIs("]"))
                m_fn_vError(3, "Expecting ']', got %s.", m_poToken->m_fn_szGetText());
            m_fn_vNextToken();
            continue;
        }
        return iAccess;
    }
}

// _iAccess must be what m_fn_iParseLvalue returned for the same variable, with its offset or
// reference still on the stack. A dynamic read needs nothing from _poVariable, as the reference
// already names the place.
void VM_CParser::m_fn_vEmitRead(VM_CSymbol *_poVariable, i32x _iAccess)
{
    if (_iAccess == VM_EACCESS_Plain)
        m_poMemory->m_fn_poEmitSymbol(VM_EOPCODE_push, _poVariable);
    else if (_iAccess == VM_EACCESS_Static)
        m_poMemory->m_fn_poEmitSymbol(VM_EOPCODE_pushIndexed, _poVariable);
    else
        m_fn_poEmit(VM_EOPCODE_dereference);
}

// The writing counterpart of m_fn_vEmitRead, under the same condition. The code for the value to
// store must have been emitted as well.
void VM_CParser::m_fn_vEmitStore(VM_CSymbol *_poVariable, i32x _iAccess)
{
    if (_iAccess == VM_EACCESS_Plain)
        m_poMemory->m_fn_poEmitSymbol(VM_EOPCODE_store, _poVariable);
    else if (_iAccess == VM_EACCESS_Static)
        m_poMemory->m_fn_poEmitSymbol(VM_EOPCODE_storeIndexed, _poVariable);
    else
        m_fn_poEmit(VM_EOPCODE_storeReference);
}

// Tells a structure received from a caller from one stored in this frame. With two parameters,
// address 1 is a parameter and address 2 is a local of the body. Outside a function the answer is
// false.
bool VM_CParser::m_fn_bIsStructureParameter(const VM_CSymbol *_poVariable)
{
    // Parameters are the first slots of the frame; locals of the body come after them.
    if (m_poCurrentFunction == nullptr || _poVariable->GetReference() != refLocal ||
        (i64x)_poVariable->GetAddress() >= (i64x)m_poCurrentFunction->GetParameterNumber())
        return false;
    VM_CType *poType = _poVariable->GetTypeId() > 0 ? m_fn_poType(_poVariable->GetTypeId()) : nullptr;
    return poType != nullptr && poType->GetKind() == VM_ETYPE_Structure;
}

// Passes a structure by pointer instead of by value, leaving one pointer on the stack. It accepts
// a variable followed by "." steps; any other token, "[" included, ends it and is left for the
// caller, which expects "," or ")".
void VM_CParser::m_fn_vParseReferenceArgument(VM_CSymbolTable *_poTable)
{
    VM_CSymbol *poVariable = m_fn_bIsIdentifier() ? _poTable->m_fn_poFind(m_poToken->m_fn_szGetText(), true) : nullptr;
    if (poVariable == nullptr || (poVariable->GetReference() != refGlobal && poVariable->GetReference() != refLocal))
        m_fn_vError(3, "expecting an identifier got '%s'.", m_poToken->m_fn_szGetText());
    bool bGlobal = poVariable->GetReference() == refGlobal;
    i32x iTypeId = poVariable->GetTypeId();
    if (m_fn_bIsStructureParameter(poVariable))
    {
        // The parameter's one slot already holds the reference to the caller's structure:
        // pass that on, so that member offsets count from the structure, not from this frame.
        m_poMemory->m_fn_poEmitSymbol(VM_EOPCODE_push, poVariable);
    }
    else
    {
        Net_CArgument oPointer;
        oPointer.Set_pointerValue((i32x)poVariable->GetAddress(), bGlobal ? VM_ESEGMENT_Heap : VM_ESEGMENT_Stack, 0);
        m_poMemory->m_fn_poEmitConstant(VM_EOPCODE_pushConst, oPointer);
        // A local's address counts from the start of its frame, which is known only at run time,
        // so the frame is added then. A global's address is complete as it stands.
        if (!bGlobal)
            m_fn_poEmit(VM_EOPCODE_addFrame);
    }
    m_fn_vNextToken();
    const VM_CSymbol *poCurrent = poVariable;
    for (;;)
    {
        if (m_poToken->m_fn_bIs("."))
        {
            VM_CType *poType = iTypeId > 0 ? m_fn_poType(iTypeId) : nullptr;
            // Stricter than m_fn_iParseLvalue: members of a class lie behind a reference, so
            // adding an offset to this pointer would not reach them.
            if (poType == nullptr || poType->GetKind() != VM_ETYPE_Structure)
                m_fn_vError(3, "The variable '%s' is not a structure.", poCurrent->GetName());
            m_fn_vNextToken();
            VM_CSymbol *poMember = m_fn_bIsIdentifier() ? poType->m_fn_poFindMember(m_poToken->m_fn_szGetText()) : nullptr;
            if (poMember == nullptr)
                m_fn_vError(3, "The structure have no member %s.", m_poToken->m_fn_szGetText());
            Net_CArgument oOffset;
            oOffset.Set_i32Value((i32x)poMember->GetAddress());
            // The offset is added to the pointer at once, so each step leaves a single pointer: a
            // structure at 10 with a member at 3 gives 13.
            m_poMemory->m_fn_poEmitConstant(VM_EOPCODE_pushConst, oOffset);
            m_fn_poEmit(VM_EOPCODE_addInt);
            iTypeId = poMember->GetTypeId();
            poCurrent = poMember;
            m_fn_vNextToken();
            continue;
        }
        return;
    }
}

// Emits the arguments from left to right and then the call instruction for the callee's kind. The
// result is the base of the function's type, which serves as the type of the call expression.
i32x VM_CParser::m_fn_iParseCall(VM_CSymbolTable *_poTable, VM_CSymbol *_poCallee)
{
    // The current token is "(".
    i32x iReference = _poCallee->GetReference();
    VM_CType *poType = _poCallee->GetTypeId() > 0 ? m_fn_poType(_poCallee->GetTypeId()) : nullptr;
    bool bPointer = (iReference == refGlobal || iReference == refLocal) && poType &&
                    poType->GetKind() == VM_ETYPE_Function && _poCallee->GetArraySize() == 0;
    if (!(iReference == refCode || iReference == refExternal || iReference == refMessage || bPointer))
        m_fn_vError(3, "The '%s' identifier is not a function or a pointer to a function.", _poCallee->GetName());
    if (poType == nullptr)
        m_fn_vError(3, "'%s' has no type!!! How did you do that????", _poCallee->GetName());
    ZV_ASSERT(!bPointer, "obsolete ?");
    // A function pointer variable has no parameters of its own, so the expected types come from
    // the members of its type; other callees carry them on the symbol.
    std::vector<i32x> aiParameters;
    if (bPointer)
        for (i32x i = 0; poType->GetMembers() && i < poType->GetMembers()->m_fn_iGetCount(); i++)
            aiParameters.push_back(poType->GetMembers()->m_fn_poGet(i)->GetTypeId());
    else
        for (i32x i = 0; i < _poCallee->GetParameterNumber(); i++)
            aiParameters.push_back(_poCallee->GetParameter(i) ? _poCallee->GetParameter(i)->GetTypeId() : 0);
    i32x iDeclared = (i32x)aiParameters.size();
    // The message name must lie beneath the arguments, so it is pushed before any of them is
    // parsed.
    if (iReference == refMessage)
        m_poMemory->m_fn_poEmitString(VM_EOPCODE_pushString, _poCallee->GetName());

    auto fn_vArgument = [&](i32x _iParameterType, bool _bChecked) {
        VM_CType *poParameterType = _iParameterType > 0 ? m_fn_poType(_iParameterType) : nullptr;
        if (poParameterType && poParameterType->GetKind() == VM_ETYPE_Structure)
            m_fn_vParseReferenceArgument(_poTable);
        else
        {
            // The check follows the argument's own code directly, so a cast it emits hits this
            // argument while it is on top of the stack.
            i32x iType = m_fn_iParseExpression(_poTable);
            if (_bChecked)
                m_fn_iCheckTypes(_iParameterType, iType, true);
        }
    };
    m_fn_vNextToken();
    i32x iPassed = 0;
    // Too few arguments fail inside this loop: with two declared, "f(a)" stops at the missing ",".
    // Extra ones fail at the ")" test below, unless the variadic loop takes them.
    for (i32x i = 0; i < iDeclared; i++)
    {
        if (i > 0)
        {
            if (!m_poToken->m_fn_bIs(","))
                m_fn_vError(3, "expecting ',', got '%s'.", m_poToken->m_fn_szGetText());
            m_fn_vNextToken();
        }
        fn_vArgument(aiParameters[i], true);
        iPassed++;
    }
    // Only natives take extra arguments: a script function's frame has room for the
    // declared ones alone.
    if (poType->GetVariadic() && iReference == refExternal)
    {
        // With nothing declared, the first argument has no comma before it, so the loop runs until
        // ")". Otherwise each further argument is announced by ",".
        while (iDeclared == 0 ? !m_poToken->m_fn_bIs(")") : m_poToken->m_fn_bIs(","))
        {
            if (iPassed > 0)
            {
                if (!m_poToken->m_fn_bIs(","))
                    m_fn_vError(3, "expecting ',', got '%s'.", m_poToken->m_fn_szGetText());
                m_fn_vNextToken();
            }
            // Extra arguments are held to the type of the last declared parameter, or go unchecked
            // when none is declared.
            fn_vArgument(iDeclared ? aiParameters[iDeclared - 1] : 0, iDeclared != 0);
            // The count is raised before the test, so 250 arguments pass and the 251st is an
            // error.
            if (++iPassed > 250)
                m_fn_vError(3, "too many arguments in call to function %s.", _poCallee->GetName());
        }
    }
    if (!m_poToken->m_fn_bIs(")"))
        m_fn_vError(7, "expecting ')' in call to function %s, found '%s'.\n", _poCallee->GetName(),
                    m_poToken->m_fn_szGetText());
    m_fn_vNextToken();

    switch (iReference)
    {
    case refCode:
        ZV_ASSERT(iPassed == _poCallee->GetParameterNumber(), "esai");
        m_poMemory->m_fn_poEmitSymbol(VM_EOPCODE_call, _poCallee);
        break;
    case refExternal:
        // The count goes into the instruction because a variadic native can be called with a
        // different number each time.
        m_poMemory->m_fn_poEmitValueExtra(VM_EOPCODE_callExternal, (i32x)_poCallee->GetAddress(), (ui32x)iPassed);
        break;
    case refMessage:
        // The 0 stands where the native's address would be until the send statement supplies it.
        // Three declared parameters give a count of 5, of which this method pushes four: the name
        // and the three arguments.
        m_poMemory->m_fn_poEmitValueExtra(VM_EOPCODE_callExternal, 0, (ui32x)iDeclared + 2);
        break;
    default:
        m_poMemory->m_fn_poEmitSymbol(VM_EOPCODE_callPointer, _poCallee);
        break;
    }
    return poType->GetBase();
}
