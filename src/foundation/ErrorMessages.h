#pragma once
// The catalogue of numbered diagnostic texts. Code names a message by its
// enumerator and obtains the stored text through errMsg[...] or the text with
// its positional placeholders (%1%, %2%, ...) filled through
// ErrorMessages::format.

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vexor {

// Message numbers, each under a name that says what it reports; the number is
// the message's identity and never changes. 47 and 53 have no text.
enum class ErrorMessageT : int {
  commandWithoutValidRegister = 0,  // %1% command without valid register
  opcodeRegisterNotGiven = 1,  // opcode %1% register %2% not given
  opcodeValueNotGiven = 2,  // opcode %1% value %2% not given
  registerDoesNotExist = 3,  // register does not exist
  instructionTooFewArguments = 4,  // instruction %1% (opcode %2%) expects at least %3% argument(s), %4% argument(s) given
  valueOutOfRangeForBits = 5,  // value %1% is out of range for %2% bits
  registerOperationArgumentCount = 6,  // addr, subr, andr, orr and xnorr expect exactly 2 arguments
  instructionArgumentCount = 7,  // instruction %1% (opcode %2%) expects %3% arguments
  expectedRegisterArgument = 8,  // wrong argument type, expected register
  expectedValueArgument = 9,  // wrong argument type, expected value
  userRegisterDoesNotExist = 10,  // user register does not exist, just %1% registers available
  invalidOpcode = 11,  // %1% is not a valid opcode
  programTooLarge = 12,  // program is too large to fit into memory - has %1% instructions, maximum is %2%
  arrayNotOfTypeWave = 13,  // arrays are just supported with type wave
  arrayIndexNotConst = 14,  // an array index always needs to be a const or cvar value
  arrayIndexOutOfRange = 15,  // the array index is out of the array range
  cannotLogicallyInvertType = 16,  // can't logically invert a variable of type %1%
  notABooleanExpression = 17,  // can't interpret %1% as boolean expression
  brokenOrEmptyList = 18,  // broken or empty %1% list detected
  freeNullPointer = 19,  // tried to free a NULL pointer
  freeModifiedPointer = 20,  // tried to free a modified memory pointer
  cacheMemoryFull = 21,  // cache memory full
  playNullPointer = 22,  // tried to play a NULL pointer
  caseNotConst = 23,  // case needs to be a const
  caseRedefined = 24,  // redefined case %1%
  defaultCaseRedefined = 25,  // redefined default case
  statementBeforeCase = 26,  // required to define a case before any statement
  caseNotNatural = 27,  // case has to be a positive natural number, %1% not valid
  caseRounded = 28,  // case should be a natural number, gets rounded from %1% to %2%
  caseOutsideSwitch = 29,  // case should only be called out of a switch statment
  cannotCompressSections = 30,  // could not compress sections in output file '%1%'
  conditionalArgumentType = 31,  // conditional expression expects a var, cvar or const argument
  constModified = 32,  // tried to modify const value
  expectedCommand = 33,  // expected a command
  unreachableCommand = 34,  // this command will never be reached
  csvInconsistentChannels = 35,  // CSV file '%1%' has an inconsistent number of channels
  csvNonNumericValue = 36,  // wrong value in CSV file '%1%' (line %2%), only numerical values are allowed
  csvValueOutOfRange = 37,  // value in CSV file '%1%' (line %2%) out of range
  csvFileEmpty = 38,  // CSV file '%1%' exists but is empty
  expectsVarOrConstArgument = 39,  // %1% expects a var or const argument
  invalidDeviceNumber = 40,  // invalid device nr %1%, just %2% devices activated
  divisionByZero = 41,  // division by zero
  constDividedByWave = 42,  // can't divide a const by a wave
  emptyInput = 43,  // nothing to write, empty input
  emptyOperation = 44,  // empty operation, something went wrong
  executeTableEntryArgument = 45,  // executeTableEntry expects a single const or var argument
  executeTableEntryInvalidConstant = 46,  // Invalid constant argument used for executeTableEntry
  executeTableEntryInvalidIndex = 48,  // Invalid table index used for executeTableEntry
  cacheOverflowSyncPrepended = 49,  // waveforms are not fitting into cache memory, load not aligned across AWGs - every play will be prepended by sync
  cacheOverflowGapsPossible = 50,  // waveforms are not fitting into cache memory, gapless playback is not guaranteed
  waveMemoryOverflow = 51,  // waveforms are not fitting into wave memory
  deprecatedConstant = 52,  // constant '%1%' is deprecated, please use %2%
  logicalValueAsCycleCount = 54,  // function '%1%' called with logical value instead of cycle count
  deprecatedFunctionUseOther = 55,  // function '%1%' is deprecated, please use '%2%'
  deprecatedFunctionUseEither = 56,  // function '%1%' is deprecated, please use '%2%' or '%3%'
  deprecatedFunction = 57,  // function '%1%' is deprecated
  deprecatedFunctionNotFifo = 58,  // function '%1%' is deprecated as not compatible with AWG FIFO architecture
  unsupportedInMultiCore = 59,  // function '%1%' is not supported in multi-core mode
  emptyFunction = 60,  // function '%1% %2%%3%' is empty
  functionTooFewArguments = 61,  // function '%1%' expects at least %2% argument(s), %3% arguments given
  functionExpectsConst = 62,  // function '%1%' expects (const) as argument
  functionExpectsConstConst = 63,  // function '%1%' expects (const, const) as arguments
  functionExpectsConstVar = 64,  // function '%1%' expects (const, var) as arguments
  functionExpectsConstConstConst = 65,  // function '%1%' expects (const, const, const) as arguments
  functionExpectsNoArguments = 66,  // function '%1%' expects no arguments
  functionExpectsSingleValue = 67,  // function '%1%' expects a single const, cvar or var argument
  functionExpectsExactArguments = 68,  // function '%1%' expects %2% arguments, %3% arguments given
  functionTooManyArguments = 69,  // function '%1%' expects %2% or fewer argument(s), %3% arguments given
  invalidArgumentType = 70,  // invalid argument type %1% in function '%2%'; expects argument '%3%' to be %4%
  functionWithoutName = 71,  // function does not have a name
  functionMissingReturn = 72,  // function '%1%' reaches end without returning a %2%
  functionNotOnDevice = 73,  // function '%1%' not supported on %2% devices
  functionExpectsOnlyConst = 74,  // function '%1%' expects only const arguments
  predefinedFunctionRedefined = 75,  // function '%1%' is a predefined function and cannot be overwritten
  functionNotFoundAlternatives = 76,  // function '%1%' not found, possible alternatives are
  userFunctionArgumentCount = 77,  // function '%1%' expects %2% argument(s), %3% argument(s) given
  argumentNotLessThan = 78,  // function '%1%' expects argument %2% to be less than %3%
  mixedDioAndTlinkTriggers = 79,  // DIO and Tlink external triggering can't be mixed in the same program
  expectsStringOrWaveFirst = 80,  // function '%1%' expects a string or wave as first argument
  expectsConstSecond = 81,  // function '%1%' expects a const as second argument
  expectsOnlyWaveforms = 82,  // function '%1%' expects just waveforms (string or wave) as arguments
  addExpectsSeveralWaveforms = 83,  // function 'add' expects more than one waveform (string or wave)
  amplitudeLimited = 84,  // %1% has a higher amplitude than 1.0, waveform amplitude will be limited to 1.0
  argumentMustBeConst = 85,  // argument %1% of %2% must be a const
  argumentMustBeString = 86,  // argument %1% of %2% must be a string
  argumentOutOfUnitRange = 87,  // argument %1% of %2% is out of the allowed range of -1.0 to 1.0
  argumentGreaterThanWaveLength = 88,  // argument %1% of %2% is greater than the waveform length
  joinExpectsTwoWaveforms = 89,  // join expects at least 2 waveforms
  unknownWaveformInOperation = 90,  // tried to '%1%' the unknown waveform '%2%'
  builtinArgumentCount = 91,  // function '%1%' expects %2% argument(s), %3% argument(s) given
  functionExpectsEitherCount = 92,  // function '%1%' expects %2% or %3% arguments, %4% argument(s) given
  functionExpectsCountRange = 93,  // function '%1%' expects %2% to %3% arguments, %4% argument(s) given
  argumentMustBePositive = 94,  // argument %1% of %2% must be positive
  argumentLargerThanWaveLength = 95,  // argument %1% of %2% is larger than the waveform length
  argumentOverflow = 96,  // argument %1% of %2% out of range, %3% overflow
  functionCalledWithoutArguments = 97,  // called function '%1%' without arguments; string or const arguments expected
  argumentMustNotBeZero = 98,  // argument %1% of %2% is not allowed to be 0
  valueCapped = 99,  // %3% value %1% is larger than the maximum possible value 3, will be capped to %2%
  valueMustBeOneOrTwo = 100,  // %2% value %1% must be 1 or 2
  lfsrInitialValueZero = 101,  // argument %1%, LFSR initial value, can't be 0
  generateExpectsStringFirst = 102,  // generate(string, const...) expects a string as first argument
  varArgumentsNotAllowed = 103,  // %1% can't be called with var arguments
  getUserRegArgument = 104,  // getUserReg expects exactly one const argument
  getUserRegRange = 105,  // getUserReg register arguments must be in the range of 0 to 15
  getCntArgument = 106,  // getCnt expects exactly one const argument
  getCntCounterRange = 107,  // getCnt counter argument must be either 0 or 1
  getSweeperLengthArgument = 108,  // getSweeperLength expects zero arguments or a single const argument
  getSweeperLengthValue = 109,  // getSweeperLength argument must be 1
  invalidArgumentValue = 110,  // invalid value for argument %1% of function %2%
  cannotIncrement = 111,  // can't increment %1% value %2%
  cannotDecrement = 112,  // can't decrement %1% value %2%
  inputFileMissing = 113,  // Input file '%1%' does not exist
  noSuchFileOrDirectory = 114,  // no such file or directory: '%1%'
  cannotAdd = 115,  // can't add variables of type %1% and %2%
  cannotSubtract = 116,  // can't subtract variables of type %1% and %2%
  invalidTlinkDataType = 117,  // Invalid Tlink data_type provided
  invalidFeedbackDataType = 118,  // Invalid Feedback data_type provided
  onlyConstOrVarInverted = 119,  // only const or var types can be inverted, %1% given
  labelNotFound = 120,  // label '%1%' not found
  lockArgumentCount = 121,  // lock expects exactly one argument
  lockOnlyWaves = 122,  // it's just possible to lock variables of type wave
  tooManyUnrollIterations = 123,  // too many iterations to unroll this loop, use a const variable for infinite loop or a var variable for this many iterations
  onlyConstOrVarNegated = 124,  // only const or var types can be negated, %1% given
  operationWithoutOperator = 125,  // operation without operator, something went wrong
  invalidBranchArgument = 126,  // no valid argument for branch command
  nodeOnlyBySetDouble = 127,  // node '%1%' can only be written using setDouble
  nodeDoublePrecisionLost = 128,  // node '%1%' requires an %2% value, therefore the double precision is lost
  frequencyNodeNotConst = 129,  // frequency node '%1%' can only be set using a const or cvar
  phaseNodeNotConst = 130,  // phase node '%1%' can only be set using a const or cvar
  unknownNode = 131,  // node '%1%' doesn't exist
  nodeNeedsRenaOption = 132,  // node '%1%' requires RENA option installed
  sequencerCannotDriveNode = 133,  // sequencer '%1%' can't drive '%2%'
  onlyConstOrVarLogicallyInverted = 134,  // const or var types can be logically inverted, %1% given
  mathInvalidArgument = 135,  // %1%: invalid argument
  mathExpectsOneArgument = 136,  // function '%1%' accepts a single argument
  mathExpectsTwoArguments = 137,  // function '%1%' accepts exactly two arguments
  varMultipliedByNonNatural = 138,  // a var variable can just be multiplied with a natural number
  cannotAssignType = 139,  // can't assign a %1% to a %2% variable
  cannotMultiply = 140,  // can't multiply a %1% and a %2% variable
  cannotDivide = 141,  // can't divide a %1% and a %2% variable
  cannotModulo = 142,  // can't apply modulo on a %1% with a %2% variable
  cannotBitwiseAnd = 143,  // can't apply bitwise AND on a %1% and a %2% variable
  cannotBitwiseOr = 144,  // can't apply bitwise OR on a %1% and a %2% variable
  cannotCombine = 145,  // can't combine variables of type %1% and %2%
  cannotCompare = 146,  // can't compare data type %1% with %2%
  noValidOperationType = 147,  // no valid operation type
  cannotWriteFile = 148,  // Could not write to file '%1%': invalid path or filename
  waveIndexNotConst = 149,  // %1%: only const waveform index allowed
  unexpectedArguments = 150,  // %1%: unexpected arguments
  playOffsetBeyondWave = 151,  // %1% offset is higher than the waveform length itself
  playOffsetWithoutLength = 152,  // %1% expects an offset and a length, just one parameter given
  playLengthTooLong = 153,  // %1% length is too long for the given offset
  playSampleCountNotConst = 154,  // %1% expects the number of samples to play as a const argument
  playAddressNotConstOrVar = 155,  // %1% expects the address within the waveform as const or var argument
  playLengthZero = 156,  // %1% length is 0, no wave will be played
  expectsWaveformName = 157,  // %1% expects the name of the waveform as a string or wave
  tooManyChannels = 158,  // %1% expects at most %2% channels, %3% given
  sampleRateNotConst = 159,  // %1% sample rate can only be described with a const, not with a %2%
  sampleRateAbove14MHz = 160,  // %1% sample rate can not be greater than 14.0 MHz
  dioSampleRateAbove450MHz = 161,  // playDIOWave sample rate can not be greater than 450 MHz
  prefetchError = 162,  // prefetch Error: %1%
  invalidFetchPlayIdentifier = 163,  // invalid identifier while placing the fetch and play commands
  swapUnlinkedNodes = 164,  // tried to swap two not connected nodes
  explicitPrefetchUnsupported = 165,  // explicit prefetch is not supported on this HW type
  formatNeedsMoreArguments = 166,  // function '%1%' expected more arguments with the given string
  formatNeedsFewerArguments = 167,  // function '%1%' expected less arguments with the given string
  formatNotUnderstood = 168,  // function '%1%' can't interpret the format of the given string
  functionExpectsArgumentCount = 169,  // function '%1%' expects %2% arguments, %3% given
  varArgumentWithReturnType = 170,  // function '%1%' can't have a var argument with a %2% return value
  alreadyDefined = 171,  // tried to define '%1%' but it is already defined
  outOfRegisters = 172,  // run out of free registers, please reduce complexity
  returnOutsideFunction = 173,  // return statement not in a function
  cannotReadAs = 174,  // type mismatch, can't read %1% as %2%
  cannotWriteAs = 175,  // type mismatch, can't write %1% to %2%
  uninitializedVariable = 176,  // tried to access uninitialized variable '%1%'
  unknownVariable = 177,  // tried to access unknown variable '%1%'
  missingReturnValue = 178,  // expected a return value of type %1% but no value given
  returnLabelStackEmpty = 179,  // return label stack is empty
  unexpectedReturnValue = 180,  // expected no return value but value of type %1% given
  returnTypeMismatch = 181,  // expected a return value of type %1%, %2% given
  invalidReturnArgument = 182,  // invalid return argument
  negativeRepeatCount = 183,  // repeat only accepts non-negative number of repetitions
  setDoubleArgumentCount = 184,  // setDouble expects 2 or 3 arguments
  setDoubleFirstArgument = 185,  // setDouble expects a string as first argument, %1% given
  setDoubleSecondArgument = 186,  // setDouble expects a var or const as second argument, %1% given
  setDoubleThirdArgument = 187,  // setDouble expects a const as third argument, %1% given
  setIntArgumentCount = 188,  // setInt expects 2 arguments
  setIntFirstArgument = 189,  // setInt expects a string as first argument, %1% given
  setIntSecondArgument = 190,  // setInt expects a var or const as second argument, %1% given
  setRateExpectsConst = 191,  // setRate expects a const argument
  setRateExpectsOneConst = 192,  // setRate expects just one const argument
  setPrecompClearExpectsConst = 193,  // setPrecompClear expects a const argument
  setPrecompClearExpectsOneConst = 194,  // setPrecompClear expects just one const argument
  precompFlagsDifferInBranches = 195,  // final value of precompensation flags must be consistent in all branches
  precompFlagsIndeterminateAfterLoop = 196,  // precompensation flags are indeterminate after loop execution
  setUserRegFirstArgument = 197,  // setUserReg expects a const as first argument
  setUserRegRange = 198,  // setUserReg register must be in the range of 0 to 15
  setUserRegArgumentCount = 199,  // setUserReg expects exactly two arguments
  setUserRegSecondArgument = 200,  // setUserReg expects a var or const as second argument
  invalidResetOscPhaseArgument = 201,  // invalid resetOscPhase argument
  resetOscPhaseArgument = 202,  // resetOscPhase expects a single const argument
  prngSeedNegative = 203,  // PRNG seed expected to be positve
  prngSeedZero = 204,  // PRNG seed equal to zero is not valid
  prngSeedTooLarge = 205,  // PRNG seed exceeded maximum of 65535 (0xFFFF)
  setPrngRangeArguments = 206,  // setPRNGRange expects two const arguments (lower, upper) in range 0...65534, lower < upper
  setTriggerArgument = 207,  // setTrigger expects a single const or var argument
  expectsTwoConstArguments = 208,  // %1% expects two const arguments
  expectsOneConstArgument = 209,  // %1% expects one const argument
  sineGeneratorIndex = 210,  // %1% expects a sine generator index of 0 or 1
  cannotShift = 211,  // can't shift a %1% variable depending on a %2%
  unsupportedStatement = 212,  // %1% statement is not supported
  switchWithoutCases = 213,  // switch statement contains no case statements and will, therefore, be ignored
  indexMustBe = 214,  // '%1%' index must be %2%
  unknownFunction = 215,  // calling unknown function '%1%'
  unknownTargetDevice = 216,  // unknown target device '%1%'
  fifoModeUnsupported = 217,  // FIFO play mode is not supported on device type '%1%'
  fifoModeRequired = 218,  // FIFO play mode is required on device type '%1%'
  unlockArgumentCount = 219,  // unlock expects exactly one argument
  unlockOnlyWaves = 220,  // it's just possible to unlock variables of type wave
  unsupportedInChannelGrouping = 221,  // %1% is not supported in %2% channel grouping mode
  varDivisionUnsupported = 222,  // division is not supported for var, only for const
  typelessVariableAssigned = 223,  // can't assign the type-less variable '%1%'
  longVectDiscouraged = 224,  // using vect with more that %1% arguments is discouraged, use CSV files to define your waveforms instead
  waitExpectsPositive = 225,  // wait expects a positive argument
  waveformDoesNotExist = 226,  // waveform '%1%' does not exist
  modifiedDependingOnVar = 227,  // can't modify a %1% variable depending on a var or inside of a repeat loop
  inconsistentWaveChannels = 228,  // inconsistent number of channels in waveform %1% command (waveform %2% has %3%, expected %4%)
  waveSizeNotAligned = 229,  // waveform '%1%' size %2% is not aligned to %3% samples and will be zero-extended to %4% samples
  playLengthNotAligned = 230,  // play length %1% is not aligned to %2% samples and will be extended to %3% samples
  waveLengthsDiffer = 231,  // the given waveforms are not of same length, shorter waveforms will be filled with zeros to match the length of the longest waveform
  noWaveformNamed = 232,  // no waveform with the name '%1%' found
  uninitializedWaveform = 233,  // tried to access uninitialized waveform
  waveNotUnique = 234,  // wave %1% is not unique, %2% used
  invalidPlayChannel = 235,  // can't play channel %1%, valid values for channel are from 1 to %2%
  waveChannelCountMismatch = 236,  // wave '%1%' expected to have %2% channel(s) but has %3%
  mixedNumberedChannels = 237,  // mixing of numbered and unnumbered channels [ %1%(1,w1,w2) ] is not allowed
  noWaveformInFunction = 238,  // no waveform found in function %1%
  channelDefinedTwice = 239,  // Channel %1% has been defined multiple times
  tooManyWaveforms = 240,  // number of waveforms in wavetable is too large - has %1% waveforms, maximum is %2%
  xorUnsupported = 241,  // XOR operations are not supported
  setWaveDioFirstArgument = 242,  // setWaveDIO expects a const as the first argument
  setWaveDioCacheFull = 243,  // setWaveDIO waveform too long; cache memory full
  digTriggerWaveTooShort = 244,  // minimal waveform length for playWaveDigTrigger() command is %1% samples
  waveBelowMinimumLength = 245,  // waveform '%1%' size %2% is below the minimal waveform length and will be zero-extended to %3% samples
  playLengthBelowMinimum = 246,  // play length %1% is below minimum of %2% samples, will be extended
  usedWaveNotMarkedForLoad = 247,  // waveform %1% is in the used waveforms list but is not marked for load
  waveNotInPreloadCache = 248,  // waveform %1% is not fitting in preload cache - will cause play gap
  waveIndexAlreadyAssigned = 249,  // waveform %1% has already assigned index
  waveIndexInUse = 250,  // waveform index already used
  waveIndexBeyondTable = 251,  // waveform index exceeds wavetable size
  invalidWaveformName = 252,  // invalid waveform name encountered. Please make sure that the waveform name supplied contains only alphanumeric characters or underscores and does not start with a digit.
  waveformNameInUse = 253,  // waveform name %1% is already in use, please make sure to use unique waveform names.
  bitwiseOnNegativeOperands = 254,  // attempting to perform a bitwise operation on a negative operand. Operands supplied: %1% and %2%.
  bitwiseOnNegativeOperand = 255,  // attempting to perform a bitwise operation on a negative operand. Operand supplied: %1%.
  unexpectedError = 256,  // unexpected error
};

class ErrorMessages {
 public:
  // The 255 (number, text) pairs, built once and never changed.
  static const std::map<ErrorMessageT, std::string>& messages;

  // The stored text, placeholders left in place. Throws std::out_of_range for
  // a number without a text.
  const std::string& operator[](ErrorMessageT id) const;

  // The text with the k-th placeholder replaced by the k-th value, printed as
  // a default-configured output stream prints it. A value is inserted
  // verbatim, never read as a format. Throws std::out_of_range for a number
  // without a text, boost::io::too_few_args / too_many_args when the count of
  // values differs from the highest placeholder number.
  template <typename... Args>
  static std::string format(ErrorMessageT id, Args... args) {
    return formatPrinted(id, {print(args)...});
  }

 private:
  template <typename T>
  static std::string print(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
  }
  static std::string formatPrinted(ErrorMessageT id, const std::vector<std::string>& values);
};

extern const ErrorMessages errMsg;

}  // namespace vexor
