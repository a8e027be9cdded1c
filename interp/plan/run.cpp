// interp/plan/run.cpp — running an expression plan: its steps push and pop numbers as the
// general walk pushes and pops Variables, with the operators' type rules (NumberOperation,
// NumberUnary of interp/operators.h). A value that is no number, an element or member that
// does not exist, a zero divisor or a float where the row refuses one makes the run give up,
// with nothing visited or changed.
#include "interp/plan/place.h"

namespace {

constexpr int32_t MaxSteps = Limits::PlanSteps;

// The steps of a plan run; with Record, the type of the value each step leaves on top is noted
// in types (indexed as the steps).
template <bool Record>
bool RunSteps(ScriptFunction* context, const NumberPlan* plan, Number* value, TypeCode* types) {
    Number values[MaxSteps];
    int32_t n = 0;
    const PlanStep* s = plan->steps;
    const PlanStep* stop = s + plan->count;
    for (; s != stop; ++s) {
        [[maybe_unused]] const PlanStep* step = s;
        switch (s->kind) {
        case PlanStepKind::Constant:
            values[n++] = s->operand;
            break;
        case PlanStepKind::Global:
            if (!ReadScalarNumber(s->token->value.variable, &values[n])) return false;
            ++n;
            break;
        case PlanStepKind::Local: {
            const Variable* v = context->locals[s->code];
            if (v == nullptr || !ReadScalarNumber(v, &values[n])) return false;
            ++n;
            break;
        }
        case PlanStepKind::Parameter: {
            int32_t d = Frame.argumentCount - s->code;
            if (d < 0 || !ReadScalarNumber(ArgumentBelow(d), &values[n])) return false;
            ++n;
            break;
        }
        case PlanStepKind::Access:
            // The indices on top become the element (or member) they lead to; reading one that
            // does not exist would make it, which only the general walk does.
            n -= s->code;
            if (!ReadPath(context, s->token, s->path, s->pathLength, s->code, values + n, &values[n])) return false;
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
        case PlanStepKind::NullTest:
            values[n].type = TypeCode::Int;
            if (!NullTest(context, s->token, s->code, &values[n].i)) return false;
            ++n;
            break;
        // ?: as EvaluateConditional takes it: the condition's truth chooses the branch; the
        // other one has no effects to make.
        case PlanStepKind::Branch:
            if (!NumberTruth(values[--n])) s = plan->steps + s->code - 1;
            break;
        case PlanStepKind::Jump:
            s = plan->steps + s->code - 1;
            break;
        }
        if constexpr (Record) {
            if (step->kind != PlanStepKind::Branch && step->kind != PlanStepKind::Jump)
                types[step - plan->steps] = values[n - 1].type;
        }
    }
    *value = values[0];
    return true;
}

}  // namespace

bool RunNumberPlan(ScriptFunction* context, const NumberPlan* plan, Number* value) {
    return RunSteps<false>(context, plan, value, nullptr);
}

bool RecordStepTypes(ScriptFunction* context, const NumberPlan* plan, TypeCode* types) {
    Number value;
    return RunSteps<true>(context, plan, &value, types);
}

bool StepOperationOutOfLine(PlanStepKind kind, Number a, Number b, Number* r) {
    switch (kind) {
#define TAMRO_STEP_OPERATION(name) \
    case PlanStepKind::name: return NumberOperation<TokenCode::name>(a, b, r);
        TAMRO_PURE_OPERATORS(TAMRO_STEP_OPERATION)
#undef TAMRO_STEP_OPERATION
    default: return false;
    }
}
