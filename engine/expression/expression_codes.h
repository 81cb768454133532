// The numbers an expression tree is made of: node kinds, operator and function
// codes. They travel in the wire form of trees and must never change.
#pragma once

#include <cstdint>

namespace vesora {

// Node kinds (TExpToken::Kind).
inline constexpr uint8_t ekUnaryOperator = 1;   // operand in Left
inline constexpr uint8_t ekBinaryOperator = 2;  // operands in Left and Right
inline constexpr uint8_t ekTextCompare = 3;     // prepared text comparison
inline constexpr uint8_t ekPredicate = 4;       // tested value and the rest in Arguments
inline constexpr uint8_t ekColumn = 5;          // column reference, "*", or a sub-query
inline constexpr uint8_t ekConstant = 6;        // literal, TRUE, FALSE, NULL, ?
inline constexpr uint8_t ekReserved = 7;        // only in trees of older peers; a leaf
inline constexpr uint8_t ekFunction = 8;        // arguments in Arguments

// Data type code of a node without a type (NULL, an unbound parameter).
inline constexpr uint8_t NoDataType = 0;

// Operators.
inline constexpr uint8_t opEqual = 3;
inline constexpr uint8_t opNotEqual = 4;
inline constexpr uint8_t opGreater = 5;
inline constexpr uint8_t opLess = 6;
inline constexpr uint8_t opGreaterOrEqual = 7;
inline constexpr uint8_t opLessOrEqual = 8;
inline constexpr uint8_t opNot = 9;
inline constexpr uint8_t opAnd = 10;
inline constexpr uint8_t opOr = 11;
inline constexpr uint8_t opNegate = 15;
inline constexpr uint8_t opUnaryPlus = 16;
inline constexpr uint8_t opAdd = 17;  // also ||
inline constexpr uint8_t opSubtract = 18;
inline constexpr uint8_t opMultiply = 19;
inline constexpr uint8_t opDivide = 20;
inline constexpr uint8_t opLike = 28;
inline constexpr uint8_t opInList = 29;
inline constexpr uint8_t opInSubQuery = 30;
inline constexpr uint8_t opBetween = 33;
inline constexpr uint8_t opNotBetween = 34;
inline constexpr uint8_t opNotLike = 35;
inline constexpr uint8_t opNotInList = 36;
inline constexpr uint8_t opNotInSubQuery = 37;
inline constexpr uint8_t opMod = 72;  // operator and function alike

// Functions. 21 to 27 are the aggregates.
inline constexpr uint8_t fnSum = 21;
inline constexpr uint8_t fnRunSum = 22;
inline constexpr uint8_t fnCount = 23;
inline constexpr uint8_t fnMin = 24;
inline constexpr uint8_t fnMax = 25;
inline constexpr uint8_t fnAvg = 26;
inline constexpr uint8_t fnStdDev = 27;
inline constexpr uint8_t fnUpper = 31;
inline constexpr uint8_t fnLower = 32;
inline constexpr uint8_t fnSubstring = 38;
inline constexpr uint8_t fnReplace = 39;
inline constexpr uint8_t fnPosition = 40;
inline constexpr uint8_t fnOccurs = 41;
inline constexpr uint8_t fnTrimLeading = 42;   // LTRIM, TRIM(LEADING ...)
inline constexpr uint8_t fnTrimTrailing = 43;  // RTRIM, TRIM(TRAILING ...)
inline constexpr uint8_t fnTrimBoth = 44;      // ALLTRIM, TRIM(BOTH ...)
inline constexpr uint8_t fnLength = 45;
inline constexpr uint8_t fnLeft = 46;
inline constexpr uint8_t fnRight = 47;
inline constexpr uint8_t fnRepeat = 48;
inline constexpr uint8_t fnConcat = 49;
inline constexpr uint8_t fnCast = 50;
inline constexpr uint8_t fnExtractYear = 51;  // then MONTH .. MSECOND up to 60
inline constexpr uint8_t fnExtractMonth = 52;
inline constexpr uint8_t fnExtractWeek = 53;
inline constexpr uint8_t fnExtractDay = 54;
inline constexpr uint8_t fnExtractDayOfWeek = 55;
inline constexpr uint8_t fnExtractDayOfYear = 56;
inline constexpr uint8_t fnExtractHour = 57;
inline constexpr uint8_t fnExtractMinute = 58;
inline constexpr uint8_t fnExtractSecond = 59;
inline constexpr uint8_t fnExtractMSecond = 60;
inline constexpr uint8_t fnYearsFromMSecs = 61;
inline constexpr uint8_t fnDaysFromMSecs = 62;
inline constexpr uint8_t fnHoursFromMSecs = 63;
inline constexpr uint8_t fnMinsFromMSecs = 64;
inline constexpr uint8_t fnSecsFromMSecs = 65;
inline constexpr uint8_t fnMSecsFromMSecs = 66;
inline constexpr uint8_t fnIf = 67;
inline constexpr uint8_t fnCoalesce = 68;
inline constexpr uint8_t fnIfNull = 69;
inline constexpr uint8_t fnAbs = 70;
inline constexpr uint8_t fnRound = 71;
inline constexpr uint8_t fnMod = 72;
inline constexpr uint8_t fnAcos = 73;
inline constexpr uint8_t fnAsin = 74;
inline constexpr uint8_t fnAtan = 75;
inline constexpr uint8_t fnAtan2 = 76;
inline constexpr uint8_t fnCeiling = 77;
inline constexpr uint8_t fnCos = 78;
inline constexpr uint8_t fnCot = 79;
inline constexpr uint8_t fnDegrees = 80;
inline constexpr uint8_t fnExp = 81;
inline constexpr uint8_t fnFloor = 82;
inline constexpr uint8_t fnLog = 83;
inline constexpr uint8_t fnLog10 = 84;
inline constexpr uint8_t fnPi = 85;
inline constexpr uint8_t fnPower = 86;
inline constexpr uint8_t fnRadians = 87;
inline constexpr uint8_t fnRand = 88;
inline constexpr uint8_t fnSign = 89;
inline constexpr uint8_t fnSin = 90;
inline constexpr uint8_t fnSqrt = 91;
inline constexpr uint8_t fnTan = 92;
inline constexpr uint8_t fnTruncate = 93;
inline constexpr uint8_t fnTextSearch = 94;
inline constexpr uint8_t fnTextOccurs = 95;
inline constexpr uint8_t fnLastAutoInc = 96;
inline constexpr uint8_t fnIdentCurrent = 97;
inline constexpr uint8_t fnCustom = 98;
inline constexpr uint8_t fnCurrentDate = 99;
inline constexpr uint8_t fnCurrentTime = 100;
inline constexpr uint8_t fnCurrentTimestamp = 101;
inline constexpr uint8_t fnCurrentGuid = 102;
inline constexpr uint8_t fnNullIf = 105;
inline constexpr uint8_t fnCase = 106;
inline constexpr uint8_t fnCaseWhenList = 107;
inline constexpr uint8_t fnCaseThenList = 108;

inline constexpr bool IsAggregateCode(uint8_t code) { return code >= fnSum && code <= fnStdDev; }

}  // namespace vesora
