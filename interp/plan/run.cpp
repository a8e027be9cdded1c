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
    if (s->pathLength == 1 && s->code == 0) {
        // "s.m" of a whole structure: its member, found again only when the list changed.
        const DataBlock* b = v->block;
        if (v->isElement || b->dimensions != 0 || b->type != TypeCode::Struct) return false;
        const Variable* m = SiteMember(b->inlineElement.members, s->path[0]);
        return m != nullptr && ReadScalarNumber(m, value);
    }
    Place place;
    if (s->code == s->pathLength && IndexedElement(v, indices, s->code, &place)) [[likely]] {
        // Elements of a whole array of numbers, the commonest access: read in place.
        const DataBlock* b = place.block;
        value->type = b->type;
        if (b->type == TypeCode::Byte)
            value->i = b->data[place.position];
        else
            value->i = reinterpret_cast<const int32_t*>(b->data)[place.position];
        return true;
    }
    if (s->pathLength == 2 && s->code == 1 && s->path[0].isIndex) {
        // "x[i].m" of a whole array of structures: the element's member list, then the member.
        const DataBlock* b = v->block;
        if (!v->isElement && b->dimensions == 1 && b->type == TypeCode::Struct && b->data != nullptr) {
            uint32_t at;
            if (!HeldAt(b, v->offset, NumberAsInt(indices[0]), &at)) return false;
            const Variable* m = SiteMember(reinterpret_cast<MemberList* const*>(b->data)[at], s->path[1]);
            return m != nullptr && ReadScalarNumber(m, value);
        }
    }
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

bool StepOperationOutOfLine(PlanStepKind kind, Number a, Number b, Number* r) {
    switch (kind) {
#define TAMRO_STEP_OPERATION(name) \
    case PlanStepKind::name: return NumberOperation<TokenCode::name>(a, b, r);
        TAMRO_PURE_OPERATORS(TAMRO_STEP_OPERATION)
#undef TAMRO_STEP_OPERATION
    default: return false;
    }
}
