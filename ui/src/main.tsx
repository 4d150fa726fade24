// Entry of the page's script: renders the console into #root.
import { render } from 'preact';
import { ConsoleRoot } from './views/ConsoleRoot';
import './style.css';

render(<ConsoleRoot />, document.getElementById('root')!);
