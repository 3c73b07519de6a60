import { PRODUCT_NAME } from "./product";

export function App() {
  return (
    <main className="flex h-screen items-center justify-center bg-gray-50 text-gray-900">
      <h1 className="text-2xl font-semibold">{PRODUCT_NAME}</h1>
    </main>
  );
}
