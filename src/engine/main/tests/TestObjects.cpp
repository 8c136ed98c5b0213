// Type records of the test classes.
#include "TestObjects.h"

NiImplementRTTI(TestBare, NiObject);
NiImplementRTTI(TestOtherBare, NiObject);
NiImplementRTTI(TestCounted, NiObject);
NiImplementRTTI(TestDerivedCounted, TestCounted);

#include "TestNif.h"
NiImplementRTTI(TestNamed, NiObjectNET);
