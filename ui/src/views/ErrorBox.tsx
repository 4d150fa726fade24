// The message of a failed action, inside the view that started it.
export function ErrorBox({ text }: { text: string | null }) {
  return text === null ? null : <div class="error-box">{text}</div>;
}
