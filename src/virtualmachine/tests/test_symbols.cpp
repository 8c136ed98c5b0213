// Tests of the compiler's symbol tables (scopes, clashes, copies) and the type table
// (built-in ids, aliases, sizes, structural equality).
#include "virtualmachine/VM_Symbol.h"
#include "virtualmachine/VM_Type.h"
#include <gtest/gtest.h>
#include <string>

// Three tables are chained through their constructor argument: block to parameters to globals. An
// add is checked against the whole chain, while count and index access see only the table's own
// symbols.
TEST(ScriptSymbols, NameIsDeclaredOnceAlongTheScopeChain)
{
    VM_CSymbolTable oGlobals;
    VM_CSymbolTable oParameters(&oGlobals);
    VM_CSymbolTable oBlock(&oParameters);
    ASSERT_TRUE(oGlobals.m_fn_bAdd(new VM_CSymbol("g")));
    ASSERT_TRUE(oParameters.m_fn_bAdd(new VM_CSymbol("p")));
    ASSERT_TRUE(oBlock.m_fn_bAdd(new VM_CSymbol("l")));

    // The clashing symbols live on the stack, unlike the accepted ones from new. This works only
    // while a refused add leaves the symbol with its caller.
    VM_CSymbol oClash("g");
    EXPECT_FALSE(oBlock.m_fn_bAdd(&oClash)); // a local cannot hide a global
    VM_CSymbol oClash2("p");
    EXPECT_FALSE(oBlock.m_fn_bAdd(&oClash2));

    // The second argument decides whether the search goes on to the outer tables. From the block,
    // "g" is found with true and is null with false.
    EXPECT_NE(oBlock.m_fn_poFind("g", true), nullptr);
    EXPECT_EQ(oBlock.m_fn_poFind("g", false), nullptr);
    // Lookup runs outward only, so an outer table never sees a name declared in an inner one.
    EXPECT_EQ(oGlobals.m_fn_poFind("l", true), nullptr);
    EXPECT_STREQ(oBlock.m_fn_poFind("p", true)->GetName(), "p");
    // Only "l" counts here, since neither the outer symbols nor the two refused adds are included.
    // Index 0 is therefore the sole valid one, and 1 and -1 both give null.
    EXPECT_EQ(oBlock.m_fn_iGetCount(), 1);
    EXPECT_EQ(oBlock.m_fn_poGet(1), nullptr);
    EXPECT_EQ(oBlock.m_fn_poGet(-1), nullptr);
}

TEST(ScriptSymbols, ManySymbolsStayFindableAndInOrder)
{
    VM_CSymbolTable oTable;
    // Names run from n0 to n1999, so the table has to keep working well beyond a handful of
    // entries.
    for (int i = 0; i < 2000; i++)
        ASSERT_TRUE(oTable.m_fn_bAdd(new VM_CSymbol(("n" + std::to_string(i)).c_str())));
    for (int i = 0; i < 2000; i++)
    {
        std::string oName = "n" + std::to_string(i);
        // Comparing pointers ties both access paths together: the symbol found by name must be the
        // very one stored at its insertion index.
        ASSERT_EQ(oTable.m_fn_poFind(oName.c_str(), false), oTable.m_fn_poGet(i));
    }
    // One past the last name added, so a miss in a full table must still end in null.
    EXPECT_EQ(oTable.m_fn_poFind("n2000", true), nullptr);
}

// Parameters are copied twice, first from a table into a function symbol and then by the symbol's
// copy constructor. After each step a change or a pointer comparison shows that nothing is shared.
TEST(ScriptSymbols, CopyAndParametersAreDeep)
{
    VM_CSymbolTable oParameters;
    VM_CSymbol *poA = new VM_CSymbol("a");
    poA->SetTypeId(2);
    oParameters.m_fn_bAdd(poA);
    VM_CSymbol *poB = new VM_CSymbol("b");
    // A negative type id must come through the copy with its sign intact.
    poB->SetTypeId(-3);
    oParameters.m_fn_bAdd(poB);

    VM_CSymbol oFunction("f");
    oFunction.m_fn_vCopyParameters(&oParameters);
    EXPECT_EQ(oFunction.GetParameterNumber(), 2);
    EXPECT_EQ(oFunction.GetParameter(1)->GetTypeId(), -3);
    EXPECT_NE(oFunction.GetParameter(0), poA);

    VM_CSymbol oCopy(oFunction);
    // Changing the original after the copy is what proves depth: the original's parameter now
    // holds 9, while the copy still reads 2.
    oFunction.GetParameter(0)->SetTypeId(9);
    EXPECT_EQ(oCopy.GetParameter(0)->GetTypeId(), 2);
    EXPECT_STREQ(oCopy.GetName(), "f");
    EXPECT_STREQ(VM_CSymbol().GetName(), "NoName");

    // A name of 200 characters is cut to 79, so longer names that share their first 79 characters
    // end up with the same stored name.
    std::string oLong(200, 'q');
    EXPECT_EQ(strlen(VM_CSymbol(oLong.c_str()).GetName()), 79u);
}

TEST(ScriptTypes, BuiltInTypesHaveTheirIdsAndAliasesKeepTheNamedId)
{
    VM_CTypeTable oTypes;
    // Each row gives name, expected id and expected base. Most types are their own base, but boolx
    // (8) rests on i32x (2) and f64x (9) on f32x (3).
    struct
    {
        const char *m_szName;
        i32x m_iId;
        i32x m_iBase;
    } aBuiltIns[] = {{"void", 0, 0}, {"i32x", 2, 2},  {"f32x", 3, 3},        {"szx", 1, 1},
                     {"boolx", 8, 2}, {"f64x", 9, 3}, {"Interface", 10, 10}};
    for (const auto &roCase : aBuiltIns)
    {
        VM_CType *poType = oTypes.m_fn_poFindByName(roCase.m_szName);
        // Stops the test before the null pointer would be used in the lines below.
        ASSERT_NE(poType, nullptr) << roCase.m_szName;
        EXPECT_EQ(poType->GetId(), roCase.m_iId) << roCase.m_szName;
        EXPECT_EQ(poType->GetBase(), roCase.m_iBase) << roCase.m_szName;
    }
    VM_CType *poUser = new VM_CType(nullptr, "Rider", VM_ETYPE_Class, 5);
    // With true the table assigns the next free id. The highest built-in id is Interface with 10,
    // so the first user type gets 11.
    oTypes.m_fn_bRegister(poUser, true);
    EXPECT_EQ(poUser->GetId(), 11);

    VM_CType *poAlias = new VM_CType(nullptr, "int", VM_ETYPE_Basic, 2);
    // An alias sets its id itself and registers with false, which keeps that id instead of
    // assigning a new one.
    poAlias->SetId(2);
    oTypes.m_fn_bRegister(poAlias, false);
    EXPECT_EQ(oTypes.m_fn_poFindByName("int"), poAlias);
    // Two types now carry id 2. Lookup by id still returns the built-in, while "int" leads to the
    // alias only by name.
    EXPECT_STREQ(oTypes.m_fn_poFindById(2)->GetName(), "i32x");
    // The sign of an id is ignored in the lookup, so -11 finds the type with id 11.
    EXPECT_STREQ(oTypes.m_fn_poFindById(-11)->GetName(), "Rider");
    EXPECT_EQ(oTypes.m_fn_poFindById(99), nullptr);
}

TEST(ScriptTypes, SizesCountValueSlots)
{
    VM_CTypeTable oTypes;
    VM_CType *poClass = new VM_CType(nullptr, "C", VM_ETYPE_Class, 5);
    oTypes.m_fn_bRegister(poClass, true);
    VM_CSymbolTable *poClassMembers = new VM_CSymbolTable();
    for (const char *szName : {"a", "b", "c"})
        poClassMembers->m_fn_bAdd(new VM_CSymbol(szName));
    poClass->m_fn_vSetMembers(poClassMembers);
    // A class value takes one slot however many members it has; here there are three. Structures
    // below are instead the sum of their members.
    EXPECT_EQ(poClass->m_fn_uiGetSize(&oTypes), 1u);
    EXPECT_EQ(poClass->GetMemberCount(), 3);

    // struct { i32x a; f32x b[3]; } takes 4 slots; nested inside another, 4 + 1.
    VM_CType *poStruct = new VM_CType(nullptr, "S", VM_ETYPE_Structure, 0);
    // Registering comes before the structure is used as a member type, because the outer structure
    // refers to it by the id assigned here.
    oTypes.m_fn_bRegister(poStruct, true);
    VM_CSymbolTable *poMembers = new VM_CSymbolTable();
    VM_CSymbol *poA = new VM_CSymbol("a");
    poA->SetTypeId(2);
    poMembers->m_fn_bAdd(poA);
    VM_CSymbol *poB = new VM_CSymbol("b");
    poB->SetTypeId(3);
    poB->SetArraySize(3);
    poMembers->m_fn_bAdd(poB);
    poStruct->m_fn_vSetMembers(poMembers);
    EXPECT_EQ(poStruct->m_fn_uiGetSize(&oTypes), 4u);

    VM_CType *poOuter = new VM_CType(nullptr, "T", VM_ETYPE_Structure, 0);
    oTypes.m_fn_bRegister(poOuter, true);
    VM_CSymbolTable *poOuterMembers = new VM_CSymbolTable();
    VM_CSymbol *poInner = new VM_CSymbol("s");
    poInner->SetTypeId(poStruct->GetId());
    // If this 2 were taken as an element count, the outer size would be 2 * 4 + 1 = 9 instead of
    // 5.
    poInner->SetParameterNumber(2); // member count of its type: not an element count
    poOuterMembers->m_fn_bAdd(poInner);
    VM_CSymbol *poX = new VM_CSymbol("x");
    poX->SetTypeId(2);
    poOuterMembers->m_fn_bAdd(poX);
    poOuter->m_fn_vSetMembers(poOuterMembers);
    EXPECT_EQ(poOuter->m_fn_uiGetSize(&oTypes), 5u);

    EXPECT_EQ(oTypes.m_fn_poFindByName("i32x")->m_fn_uiGetSize(&oTypes), 1u);
}

TEST(ScriptTypes, StructuralEquality)
{
    VM_CTypeTable oTypes;
    // Builds and registers a function type. The return type goes in as the base, and the arguments
    // are appended in order before registration.
    auto fn_poFunction = [&](const char *_szName, i32x _iReturn, std::initializer_list<i32x> _aArgs) {
        VM_CType *poType = new VM_CType(nullptr, _szName, VM_ETYPE_Function, _iReturn);
        for (i32x iArg : _aArgs)
            poType->m_fn_vAddArgument(iArg);
        oTypes.m_fn_bRegister(poType, true);
        return poType;
    };
    // Function types keep a member count of 0, so only the return types decide.
    VM_CType *poF1 = fn_poFunction("f1", 2, {2, 3});
    VM_CType *poF2 = fn_poFunction("f2", 2, {1});
    VM_CType *poF3 = fn_poFunction("f3", 3, {2, 3});
    // The argument lists {2, 3} and {1} differ, yet both functions return type 2 and so compare
    // equal. f3 has the same arguments as f1 but returns 3, and is different.
    EXPECT_TRUE(poF1->m_fn_bEquals(poF2));
    EXPECT_FALSE(poF1->m_fn_bEquals(poF3));
    // Arguments get names numbered from zero, so "arg1" is the second one, with type id 3.
    EXPECT_EQ(poF1->m_fn_poFindMember("arg1")->GetTypeId(), 3);
    EXPECT_EQ(poF1->m_fn_uiGetSize(&oTypes), 1u);

    VM_CType *poInterface = oTypes.m_fn_poFindByName("Interface");
    VM_CType *poInteger = oTypes.m_fn_poFindByName("i32x");
    VM_CType *poBool = oTypes.m_fn_poFindByName("boolx");
    VM_CType *poFloat = oTypes.m_fn_poFindByName("f32x");
    // The comparison is not symmetric around Interface: it accepts boolx when it is the receiver,
    // but i32x as receiver rejects Interface. Swapping the operands can change the result.
    EXPECT_TRUE(poInterface->m_fn_bEquals(poBool)); // base integer
    EXPECT_FALSE(poInteger->m_fn_bEquals(poInterface));
    // i32x and boolx share base 2, whereas f32x has base 3.
    EXPECT_TRUE(poInteger->m_fn_bEquals(poBool)); // same base
    EXPECT_FALSE(poInteger->m_fn_bEquals(poFloat));

    VM_CType *poC1 = new VM_CType(nullptr, "C1", VM_ETYPE_Class, 5);
    VM_CType *poC2 = new VM_CType(nullptr, "C2", VM_ETYPE_Class, 5);
    oTypes.m_fn_bRegister(poC1, true);
    oTypes.m_fn_bRegister(poC2, true);
    // Both classes have the same base and no members, so only identity can tell them apart.
    EXPECT_FALSE(poC1->m_fn_bEquals(poC2)); // classes are equal only to themselves
    EXPECT_TRUE(poC1->m_fn_bEquals(poC1));
}
