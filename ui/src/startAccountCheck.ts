// Imported first by main.tsx: the account check goes out before React and the app are run.
import { askWhoamiEarly } from "./core/auth/earlyWhoami";

askWhoamiEarly();
