<?php
// Records what it received and thanks.
require __DIR__ . '/common.php';
session_start();
record_received();
echo '<p>Thank you for your submission</p>';
