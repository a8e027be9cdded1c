// interp/plan/typed.cpp — typed programs (plan.h): a plan's steps specialised to the types its
// operands had. The steps of a plan take numbers of any type, so every value carries its type
// and every operator looks at both before it computes. A plan's operands keep their types from
// run to run in nearly all code, so once a plan has run, its steps are made again as a typed
// program: each read checks that its value still has the type it had (one comparison of the
// block's shape word, see ShapeWord), constants and conversions are placed where the types
// meet, and each operator is NumberOperation or NumberUnary applied with both types constant,
// which the compiler reduces to the one case that applies. Values are then bare 32-bit words.
//
// A read whose guard fails declines the program, and the plan's steps run instead (they decline
// in turn where the general walk must act). A plan whose typed program keeps declining while its
// steps run is specialised again with the types it meets now, a few times at most; after that it
// runs its steps alone.
#include "base/limits.h"
#include "interp/plan/place.h"

namespace {

constexpr int32_t MaxSteps = Limits::PlanSteps;
constexpr int32_t MaxIndices = 8;                 // indices of one access a typed program takes
constexpr uint8_t MaxSpecialisations = 4;         // typed programs made for one plan
constexpr uint8_t MissesBeforeRespecialising = 16;

// The pure binary operators numbered in the order of TAMRO_PURE_OPERATORS, which is the order of
// their step kinds from LogicalOr on.
enum PureNumber : int32_t {
#define TAMRO_PURE_NUMBER(name) Pure##name,
    TAMRO_PURE_OPERATORS(TAMRO_PURE_NUMBER)
#undef TAMRO_PURE_NUMBER
    PureCount
};
#define TAMRO_PURE_ORDER(name)                                                                     \
    static_assert(static_cast<int32_t>(PlanStepKind::name) - static_cast<int32_t>(PlanStepKind::LogicalOr) == \
                  Pure##name);
TAMRO_PURE_OPERATORS(TAMRO_PURE_ORDER)
#undef TAMRO_PURE_ORDER

// A numeric type's number among the three: byte 0, integer 1, float 2.
constexpr int32_t TypeNumber(TypeCode t) { return static_cast<int32_t>(t) - static_cast<int32_t>(TypeCode::Byte); }

// The operations of typed steps, in the order of the runner's table of labels.
enum TypedOp : uint16_t {
    OpConstant,     // operand: the bits
    OpLocal,        // code: the slot; guard and operand (mask): the type
    OpGlobal,       // token
    OpParameter,    // code: the parameter number
    OpAccess,       // token, path, pathLength; code: the indices on top; floatIndices; guard: the type
    OpNullTest,     // token, code: as the NullTest step
    OpBranchInt,    // code: the step to go on at when the integer (or byte) on top, popped, is 0
    OpBranchFloat,  // the same for a float
    OpJump,         // code: the step to go on at
    OpToFloat,      // the integer or byte on top becomes a float
    OpToFloatBelow, // the same for the value below the top
    OpEnd,          // the value on top is the program's
    OpUnary,        // + unary number (Not, Complement, UnaryPlus, UnaryMinus) * 3 + type number
    OpBinary = OpUnary + 4 * 3,  // + (pure number * 3 + type number) * 3 + the right operand's source
    OpCount = OpBinary + PureCount * 3 * 3,
};
// Where a binary operator finds its right operand: on the stack, in the step (a constant), in a
// local slot (read and guarded as OpLocal reads).
enum RightOperand : int32_t { RightOnStack, RightConstant, RightLocal };
constexpr uint16_t UnaryOp(int32_t code, TypeCode t) {
    return static_cast<uint16_t>(OpUnary + (code - TokenCode::Not) * 3 + TypeNumber(t));
}
constexpr uint16_t BinaryOp(int32_t pure, TypeCode t, RightOperand right) {
    return static_cast<uint16_t>(OpBinary + (pure * 3 + TypeNumber(t)) * 3 + right);
}

// The runner's labels by operation (RunTypedProgram hands them out when called with no program).
const void* const* TypedLabels = nullptr;

inline int32_t FloatBits(float f) {
    int32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}
inline float BitsFloat(int32_t bits) {
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// NumberOperation and NumberUnary on two values (one) of the constant type T.
template <int32_t Code, TypeCode T>
[[gnu::always_inline]] inline bool TypedBinary(int32_t a, int32_t b, int32_t* r) {
    Number x, y, z;
    x.i = a;
    x.type = T;
    y.i = b;
    y.type = T;
    if (!NumberOperation<Code>(x, y, &z)) return false;
    *r = z.i;
    return true;
}
template <int32_t Code, TypeCode T>
[[gnu::always_inline]] inline int32_t TypedUnary(int32_t a) {
    Number x;
    x.i = a;
    x.type = T;
    return NumberUnary(Code, x).i;
}

// The guarded read of a typed read step.
[[gnu::always_inline]] inline bool TypedRead(const Variable* v, const TypedStep* s, int32_t* bits) {
    if (v == nullptr || v->isElement || ShapeWord(v->block) != s->guard) return false;
    *bits = v->block->inlineElement.intValue & s->operand;
    return true;
}

// ---- Specialising ------------------------------------------------------------------------------
// A number of type t (1 in it): what the type rules are asked about.
Number Sample(TypeCode t) { return t == TypeCode::Float ? FloatNumber(1.0f) : Number{{1}, t}; }

TypeCode ReadType(TypeCode recorded) { return recorded >= TypeCode::Byte ? recorded : TypeCode::Int; }

struct Builder {
    TypedStep steps[MaxSteps * 2];
    int32_t count;
    TypeCode stack[MaxSteps];
    int32_t depth;
    bool failed;
};

TypedStep* Emit(Builder* b, uint16_t op) {
    if (b->count == MaxSteps * 2) {
        b->failed = true;
        return &b->steps[0];
    }
    TypedStep& s = b->steps[b->count++];
    s = TypedStep{};
    s.op = op;
    return &s;
}

void EmitRead(Builder* b, uint16_t op, TypeCode t, int32_t code, CodeToken* token) {
    TypedStep* s = Emit(b, op);
    s->code = code;
    s->token = token;
    s->guard = ScalarShape(t);
    s->operand = t == TypeCode::Byte ? 0xFF : -1;
    b->stack[b->depth++] = t;
}

// A binary step. fuse: the right operand is the local that the typed step just emitted reads
// (nothing leads the run to it but the step before), which the operator then reads itself.
void EmitBinary(Builder* b, const PlanStep& step, bool fuse) {
    int32_t pure = static_cast<int32_t>(step.kind) - static_cast<int32_t>(PlanStepKind::LogicalOr);
    TypeCode right = step.constantRight ? step.operand.type : b->stack[--b->depth];
    TypeCode left = b->stack[b->depth - 1];
    Number r;
    if (!NumberBinary(step.code, Sample(left), Sample(right), &r)) {
        b->failed = true;  // a float under a row that refuses one: the steps decline anyway
        return;
    }
    // The type the operator computes in: both operands' own, else a float where one is a float
    // (the other converted as NumberAsFloat converts it), else an integer (a byte's value is
    // the integer's).
    TypeCode t = left == right ? left : (left == TypeCode::Float || right == TypeCode::Float) ? TypeCode::Float
                                                                                          : TypeCode::Int;
    RightOperand source = step.constantRight ? RightConstant : RightOnStack;
    TypedStep read{};
    if (fuse && (right == TypeCode::Float || t != TypeCode::Float)) {
        read = b->steps[--b->count];
        source = RightLocal;
    }
    if (t == TypeCode::Float) {
        if (left != TypeCode::Float) Emit(b, source == RightOnStack ? OpToFloatBelow : OpToFloat);
        if (right != TypeCode::Float && source == RightOnStack) Emit(b, OpToFloat);
    }
    TypedStep* s = Emit(b, BinaryOp(pure, t, source));
    if (source == RightConstant)
        s->operand = t == TypeCode::Float ? FloatBits(NumberAsFloat(step.operand)) : step.operand.i;
    if (source == RightLocal) {
        s->code = read.code;
        s->guard = read.guard;
        s->operand = read.operand;
    }
    b->stack[b->depth - 1] = r.type;
}

// The typed program of plan, with the types its steps left (recorded), or null when the steps
// cannot be typed so.
const TypedProgram* Specialise(const NumberPlan* plan, const TypeCode* recorded) {
    static Builder b;  // (made rarely; kept off the interpreter's stack)
    b.count = b.depth = 0;
    b.failed = false;
    int32_t first[MaxSteps + 1];  // the typed step where each step's work begins
    // ?: — where its second branch begins, the depth there; where both branches meet, the depth
    // and the type on top that the first branch left (the second must leave the same).
    int32_t secondDepth[MaxSteps + 1];
    int32_t joinDepth[MaxSteps + 1];
    TypeCode joinType[MaxSteps + 1];
    for (int32_t i = 0; i <= plan->count; ++i) joinDepth[i] = -1;
    auto meets = [&](int32_t at) {
        if (joinDepth[at] >= 0 && (b.depth != joinDepth[at] || b.stack[b.depth - 1] != joinType[at])) b.failed = true;
    };
    for (int32_t i = 0; i < plan->count && !b.failed; ++i) {
        const PlanStep& step = plan->steps[i];
        first[i] = b.count;
        if (i > 0 && plan->steps[i - 1].kind != PlanStepKind::Jump) meets(i);  // a second branch ends here
        switch (step.kind) {
        case PlanStepKind::Constant: {
            TypedStep* s = Emit(&b, OpConstant);
            s->operand = step.operand.i;
            b.stack[b.depth++] = step.operand.type;
            break;
        }
        case PlanStepKind::Global:
            EmitRead(&b, OpGlobal, ReadType(recorded[i]), 0, step.token);
            break;
        case PlanStepKind::Local:
            EmitRead(&b, OpLocal, ReadType(recorded[i]), step.code, step.token);
            break;
        case PlanStepKind::Parameter:
            EmitRead(&b, OpParameter, ReadType(recorded[i]), step.code, step.token);
            break;
        case PlanStepKind::Access: {
            if (step.code > MaxIndices) {
                b.failed = true;
                break;
            }
            uint8_t floats = 0;
            for (int32_t k = 0; k < step.code; ++k)
                if (b.stack[b.depth - step.code + k] == TypeCode::Float) floats |= static_cast<uint8_t>(1u << k);
            b.depth -= step.code;
            TypeCode t = ReadType(recorded[i]);
            TypedStep* s = Emit(&b, OpAccess);
            s->code = step.code;
            s->token = step.token;
            s->path = step.path;
            s->pathLength = step.pathLength;
            s->floatIndices = floats;
            s->guard = static_cast<uint32_t>(t);
            b.stack[b.depth++] = t;
            break;
        }
        case PlanStepKind::Unary: {
            TypeCode t = b.stack[b.depth - 1];
            Emit(&b, UnaryOp(step.code, t));
            b.stack[b.depth - 1] = NumberUnary(step.code, Sample(t)).type;
            break;
        }
        case PlanStepKind::NullTest: {
            TypedStep* s = Emit(&b, OpNullTest);
            s->code = step.code;
            s->token = step.token;
            b.stack[b.depth++] = TypeCode::Int;
            break;
        }
        case PlanStepKind::Branch: {
            TypeCode t = b.stack[--b.depth];
            TypedStep* s = Emit(&b, t == TypeCode::Float ? OpBranchFloat : OpBranchInt);
            s->code = step.code;  // remapped below
            secondDepth[step.code] = b.depth;
            break;
        }
        case PlanStepKind::Jump: {
            TypedStep* s = Emit(&b, OpJump);
            s->code = step.code;
            meets(step.code);  // another first branch that ends there (nested ?: in a second branch)
            joinDepth[step.code] = b.depth;
            joinType[step.code] = b.stack[b.depth - 1];
            b.depth = secondDepth[i + 1];  // the second branch begins where the first one did
            break;
        }
        default: {
            // The right operand a local read alone, which no branch of ?: leads to.
            bool fuse = !step.constantRight && i > 0 && plan->steps[i - 1].kind == PlanStepKind::Local &&
                        joinDepth[i] < 0 && b.count > 0 && b.steps[b.count - 1].op == OpLocal &&
                        first[i - 1] == b.count - 1 && (i < 2 || plan->steps[i - 2].kind != PlanStepKind::Branch) &&
                        !(i > 1 && plan->steps[i - 2].kind == PlanStepKind::Jump);
            EmitBinary(&b, step, fuse);
            break;
        }
        }
    }
    first[plan->count] = b.count;
    if (!b.failed && plan->count > 0 && plan->steps[plan->count - 1].kind != PlanStepKind::Jump) meets(plan->count);
    Emit(&b, OpEnd);
    if (b.failed || b.depth != 1) return nullptr;
    if (TypedLabels == nullptr) RunTypedProgram(nullptr, nullptr, nullptr);
    for (int32_t k = 0; k < b.count; ++k) {
        TypedStep& s = b.steps[k];
        if (s.op == OpBranchInt || s.op == OpBranchFloat || s.op == OpJump) s.code = first[s.code];
        s.label = TypedLabels[s.op];
    }
    auto* program = static_cast<TypedProgram*>(PlanStorage(sizeof(TypedProgram) + sizeof(TypedStep) * b.count));
    auto* steps = reinterpret_cast<TypedStep*>(program + 1);
    memcpy(static_cast<void*>(steps), b.steps, sizeof(TypedStep) * b.count);
    *program = TypedProgram{b.stack[0], TypedShape::General, static_cast<uint8_t>(b.count), 0, steps};
    if (b.count == 2 && steps[0].op == OpLocal) program->shape = TypedShape::Local;
    if (b.count == 2 && steps[0].op == OpParameter) program->shape = TypedShape::Parameter;
    if (b.count == 2 && steps[0].op == OpConstant) program->shape = TypedShape::Constant;
    if (b.count == 3 && (steps[0].op == OpLocal || steps[0].op == OpParameter) && steps[1].op >= OpBinary) {
        // A comparison of integers or bytes, its right operand a local or a constant.
        int32_t x = steps[1].op - OpBinary, source = x % 3, type = x / 3 % 3, pure = x / 9;
        for (uint8_t k = 0; k < std::size(CompareOrder); ++k)
            if (pure == static_cast<int32_t>(BinaryStepKind(CompareOrder[k])) - static_cast<int32_t>(PlanStepKind::LogicalOr) &&
                type != TypeNumber(TypeCode::Float) && source != RightOnStack) {
                program->shape = steps[0].op == OpParameter ? TypedShape::CompareParameter : TypedShape::Compare;
                program->comparison = k;
            }
    }
    return program;
}

}  // namespace

// The runner is threaded: each step holds the address of its operation's code, which goes to the
// next step's at its end.
#define TAMRO_FOR_TYPES(M, a) M(a, Byte) M(a, Int) M(a, Float)
#define TAMRO_UNARY_CODES(M) M(Not) M(Complement) M(UnaryPlus) M(UnaryMinus)

bool RunTypedProgram(ScriptFunction* context, const TypedProgram* program, int32_t* bits) {
#define TAMRO_UNARY_LABEL(code, type) &&Unary_##code##_##type,
#define TAMRO_UNARY_LABELS(code) TAMRO_FOR_TYPES(TAMRO_UNARY_LABEL, code)
#define TAMRO_BINARY_LABEL(name, type) &&Binary_##name##_##type, &&Constant_##name##_##type, &&Local_##name##_##type,
#define TAMRO_BINARY_LABELS(name) TAMRO_FOR_TYPES(TAMRO_BINARY_LABEL, name)
    static const void* const Labels[] = {
        &&Constant, &&Local, &&Global, &&Parameter, &&Access, &&NullTestStep, &&BranchInt, &&BranchFloat, &&Jump,
        &&ToFloat, &&ToFloatBelow, &&End,
        TAMRO_UNARY_CODES(TAMRO_UNARY_LABELS)
        TAMRO_PURE_OPERATORS(TAMRO_BINARY_LABELS)
    };
#undef TAMRO_BINARY_LABELS
#undef TAMRO_BINARY_LABEL
#undef TAMRO_UNARY_LABELS
#undef TAMRO_UNARY_LABEL
    static_assert(sizeof(Labels) / sizeof(Labels[0]) == OpCount, "a label for every operation");
    if (program == nullptr) {
        TypedLabels = Labels;
        return false;
    }
    int32_t v[MaxSteps];
    int32_t n = 0;
    const TypedStep* s = program->steps;
#define TAMRO_NEXT goto* (++s)->label
    goto* s->label;
Constant:
    v[n++] = s->operand;
    TAMRO_NEXT;
Local:
    if (!TypedRead(context->locals[s->code], s, &v[n])) return false;
    ++n;
    TAMRO_NEXT;
Global:
    if (!TypedRead(s->token->value.variable, s, &v[n])) return false;
    ++n;
    TAMRO_NEXT;
Parameter: {
    int32_t d = Frame.argumentCount - s->code;
    if (d < 0 || !TypedRead(ArgumentBelow(d), s, &v[n])) return false;
    ++n;
    TAMRO_NEXT;
}
Access: {
    n -= s->code;
    Number indices[MaxIndices];
    for (int32_t k = 0; k < s->code; ++k) {
        indices[k].i = v[n + k];
        indices[k].type = (s->floatIndices >> k) & 1 ? TypeCode::Float : TypeCode::Int;
    }
    Number value;
    if (!ReadPath(context, s->token, s->path, s->pathLength, s->code, indices, &value) ||
        static_cast<uint32_t>(value.type) != s->guard)
        return false;
    v[n++] = value.i;
    TAMRO_NEXT;
}
NullTestStep:
    if (!NullTest(context, s->token, s->code, &v[n])) return false;
    ++n;
    TAMRO_NEXT;
BranchInt:
    if (v[--n] != 0) TAMRO_NEXT;
    s = program->steps + s->code;
    goto* s->label;
BranchFloat:
    if (BitsFloat(v[--n]) != 0.0f) TAMRO_NEXT;
    s = program->steps + s->code;
    goto* s->label;
Jump:
    s = program->steps + s->code;
    goto* s->label;
ToFloat:
    v[n - 1] = FloatBits(static_cast<float>(v[n - 1]));
    TAMRO_NEXT;
ToFloatBelow:
    v[n - 2] = FloatBits(static_cast<float>(v[n - 2]));
    TAMRO_NEXT;
End:
    *bits = v[0];
    return true;
#define TAMRO_UNARY_CASE(code, type)                             \
    Unary_##code##_##type:                                       \
    v[n - 1] = TypedUnary<TokenCode::code, TypeCode::type>(v[n - 1]); \
    TAMRO_NEXT;
#define TAMRO_UNARY_CASES(code) TAMRO_FOR_TYPES(TAMRO_UNARY_CASE, code)
    TAMRO_UNARY_CODES(TAMRO_UNARY_CASES)
#undef TAMRO_UNARY_CASES
#undef TAMRO_UNARY_CASE
    // A binary operator: its right operand from the stack, the step's constant or a local.
#define TAMRO_BINARY_CASE(name, type)                                                                       \
    Binary_##name##_##type:                                                                                 \
    --n;                                                                                                    \
    if (!TypedBinary<TokenCode::name, TypeCode::type>(v[n - 1], v[n], &v[n - 1])) return false;              \
    TAMRO_NEXT;                                                                                             \
    Constant_##name##_##type:                                                                               \
    if (!TypedBinary<TokenCode::name, TypeCode::type>(v[n - 1], s->operand, &v[n - 1])) return false;       \
    TAMRO_NEXT;                                                                                             \
    Local_##name##_##type: {                                                                                \
        int32_t right;                                                                                      \
        if (!TypedRead(context->locals[s->code], s, &right) ||                                              \
            !TypedBinary<TokenCode::name, TypeCode::type>(v[n - 1], right, &v[n - 1]))                      \
            return false;                                                                                   \
        TAMRO_NEXT;                                                                                         \
    }
#define TAMRO_BINARY_CASES(name) TAMRO_FOR_TYPES(TAMRO_BINARY_CASE, name)
    TAMRO_PURE_OPERATORS(TAMRO_BINARY_CASES)
#undef TAMRO_BINARY_CASES
#undef TAMRO_BINARY_CASE
#undef TAMRO_NEXT
}

bool RunPlanOutOfLine(ScriptFunction* context, const NumberPlan* plan, Number* value) {
    return RunPlanInline(context, plan, value);
}

bool RunPlanSteps(ScriptFunction* context, const NumberPlan* plan, Number* value) {
    if (!RunNumberPlan(context, plan, value)) return false;
    // The steps took the values: the typed program is made when there is none, or made again when
    // the one there keeps declining.
    if (plan->typed != nullptr && ++plan->misses < MissesBeforeRespecialising) return true;
    plan->typed = nullptr;
    if (plan->specialised >= MaxSpecialisations) return true;
    ++plan->specialised;
    plan->misses = 0;
    TypeCode recorded[MaxSteps];
    for (int32_t i = 0; i < plan->count; ++i) recorded[i] = TypeCode::Unknown;
    if (!RecordStepTypes(context, plan, recorded)) return true;
    plan->typed = Specialise(plan, recorded);
    if (plan->typed == nullptr) plan->specialised = MaxSpecialisations;  // the types cannot be fixed so
    return true;
}
