/** The 12 px check stroke of a finished sign-in step. */
export function CheckMark() {
  return (
    <svg width="12" height="12" viewBox="0 0 12 12" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true">
      <path d="M2 6.5 5 9.5 10 3" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}
