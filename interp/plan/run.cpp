// interp/plan/run.cpp — running an expression plan: its steps push and pop numbers as the
// general walk pushes and pops Variables, with the operators' type rules (NumberOperation,
// NumberUnary of interp/operators.h). A value that is no number, an element or member that
// does not exist, a zero divisor or a float where the row refuses one makes the run give up,
// with nothing visited or changed.
#include "interp/plan/place.h"

namespace {

constexpr int32_t MaxSteps = Limits::PlanSteps;

// The numeric scalar the path of an Access step leads to from its variable, the indices being
// the numbers at indices[0 .. s->code - 1].
[[gnu::always_inline]] inline bool ReadAccess(ScriptFunction* context, const PlanStep* s, const Number* indices,
                                              Number* value) {
    Variable* v = PlainVariable(context, s->token);
    if (v == nullptr) return false;
    if (s->pathLength == 1 && s->code == 1) {
        // x[i] of a whole one-dimensional array, the commonest access: read in place.
        const DataBlock* b = v->block;
        if (!v->isElement && b->dimensions == 1 && b->data != nullptr && b->type >= TypeCode::Byte) [[likely]] {
            int64_t at = static_cast<int64_t>(v->offset) + NumberAsInt(indices[0]) - b->minIndex;
            if (at < 0 || at >= b->count) return false;
            value->type = b->type;
            if (b->type == TypeCode::Byte)
                value->i = b->data[at];
            else
                value->i = reinterpret_cast<const int32_t*>(b->data)[at];
            return true;
        }
    }
    Place place;
    if (!FollowPath(v, s->path, s->pathLength, indices, &place)) return false;
    *value = ReadPlace(place);
    return true;
}

}  // namespace

bool RunNumberPlan(ScriptFunction* context, const NumberPlan* plan, Number* value) {
    Number values[MaxSteps];
    int32_t n = 0;
    const PlanStep* s = plan->steps;
    const PlanStep* stop = s + plan->count;
    for (; s != stop; ++s) {
        switch (s->kind) {
        case PlanStepKind::Constant:
        case PlanStepKind::Global:
        case PlanStepKind::Local:
        case PlanStepKind::Parameter:
            if (!ReadPlanStep(context, s, &values[n])) return false;
            ++n;
            break;
        case PlanStepKind::Access:
            // The indices on top become the element (or member) they lead to; reading one that
            // does not exist would make it, which only the general walk does.
            n -= s->code;
            if (!ReadAccess(context, s, values + n, &values[n])) return false;
            ++n;
            break;
        // The right operand from the stack, or the literal the step holds; false for a zero
        // divisor or a float the row refuses.
#define TAMRO_BINARY_STEP(name)                                                                  \
        case PlanStepKind::name:                                                                \
            if (!s->constantRight) --n;                                                         \
            if (!NumberOperation<TokenCode::name>(values[n - 1], s->constantRight ? s->operand : values[n], \
                                                  &values[n - 1]))                              \
                return false;                                                                   \
            break;
        TAMRO_PURE_OPERATORS(TAMRO_BINARY_STEP)
#undef TAMRO_BINARY_STEP
        case PlanStepKind::Unary:
            values[n - 1] = NumberUnary(s->code, values[n - 1]);
            break;
        case PlanStepKind::NullTest: {
            // CompareValues with the number 0: a number by its value (a float NaN equals nothing),
            // an array by whether it is null; anything else is left to the walk.
            const Variable* v = PlainVariable(context, s->token);
            if (v == nullptr) return false;
            const DataBlock* b = v->block;
            bool isZero;
            Number x;
            if (ReadScalarNumber(v, &x))
                isZero = CompareNumbers(x, IntNumber(0)) == 0;
            else if (b->dimensions != v->isElement && IsPlainArray(v))
                isZero = b->data == nullptr;
            else
                return false;
            values[n++] = IntNumber((s->code == TokenCode::Equal) == isZero);
            break;
        }
        // ?: as EvaluateConditional takes it: the condition's truth chooses the branch; the
        // other one has no effects to make.
        case PlanStepKind::Branch:
            if (!NumberTruth(values[--n])) s = plan->steps + s->code - 1;
            break;
        case PlanStepKind::Jump:
            s = plan->steps + s->code - 1;
            break;
        }
    }
    *value = values[0];
    return true;
}
