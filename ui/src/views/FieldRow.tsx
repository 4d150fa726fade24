// One labelled value of a card: the label above, the value in monospace, wrapping anywhere.
export function FieldRow({ label, value }: { label: string; value: string }) {
  return (
    <div class="field-row">
      <div class="field-label">{label}</div>
      <div class="field-value">{value}</div>
    </div>
  );
}
