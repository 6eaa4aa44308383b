export function App() {
  return <main className="app-root">Marplune</main>;
}
